#!/usr/bin/env bash
# Set up, configure, build, then run every test (labels: unit, qml, e2e).
# Extra arguments go to ctest, e.g. ./test.sh -L unit or ./test.sh -R Bridge.
set -euo pipefail
cd "$(dirname "$0")"
# Compiler cache hits across checkouts in other folders (a fresh clone reuses an earlier build's work).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
scripts/setup-deps.sh
preset="${KIWA_PRESET:-dev}"
# CI loads QML from source rather than caching it as byte code at build time (a shorter cold run).
qml_cachegen=ON; [ -z "${CI:-}" ] || qml_cachegen=OFF
cmake --preset "$preset" ${CI:+-DKIWA_WERROR=ON} -DKIWA_QML_CACHEGEN=$qml_cachegen >/dev/null
cmake --build --preset "$preset"
build_dir=build; [ "$preset" = dev ] || build_dir="build-$preset"

# QML lint: every QML module must lint clean. qmllint exits non-zero on any warning, so a warning
# stops the run here, before the tests (-k 0: every module reports, not only the first that fails).
if ! cmake --build --preset "$preset" --target all_qmllint -- -k 0; then
  echo >&2
  echo "test.sh: FAILED: qmllint reported warnings in the QML modules (see above);" >&2
  echo "test.sh: fix them (cmake --build $build_dir --target all_qmllint), the tests were not run." >&2
  exit 1
fi

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j2 "$@"
