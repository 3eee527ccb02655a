#!/usr/bin/env bash
# Set up, configure, build, then run every test (labels: unit, qml, e2e).
# Extra arguments go to ctest, e.g. ./test.sh -L unit or ./test.sh -R Bridge.
set -euo pipefail
cd "$(dirname "$0")"
# Compiler cache hits across checkouts in other folders (a fresh clone reuses an earlier build's work).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
scripts/setup-deps.sh
preset="${KIWA_PRESET:-dev}"
cmake --preset "$preset" ${CI:+-DKIWA_WERROR=ON} >/dev/null
cmake --build --preset "$preset"
build_dir=build; [ "$preset" = dev ] || build_dir="build-$preset"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j2 "$@"
