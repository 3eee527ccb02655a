#!/usr/bin/env bash
# Builds the fuzz target with clang++ (libFuzzer + ASan + UBSan) in its own build folder and runs it over
# core/fuzz/corpus (seeded from core/fuzz/seeds). New inputs land in a scratch corpus; at the end they
# are merged (minimised) back into core/fuzz/corpus, which the unit tests replay.
#
#   core/fuzz/run-fuzz.sh [seconds, default 60] [extra libFuzzer flags...]
# Crashes are written as core/fuzz/crash-* / leak-* / timeout-*.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"; shift || true
build="$root/build-fuzz"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_records

scratch="$build/corpus-new"
mkdir -p "$scratch" "$here/corpus"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/fuzz_records" "$scratch" "$here/corpus" "$here/seeds" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$here/records.dict" -artifact_prefix="$here/" "$@"

# Keep the corpus small: merge everything into a fresh minimal set.
merged="$build/corpus-merged"
rm -rf "$merged" && mkdir -p "$merged"
"$build/fuzz_records" -merge=1 "$merged" "$here/corpus" "$scratch" "$here/seeds" >/dev/null 2>&1
rm -rf "$here/corpus" && mv "$merged" "$here/corpus"
echo "corpus: $(ls "$here/corpus" | wc -l) files in core/fuzz/corpus"
