#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build (warnings as errors),
# the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, and a
# short libFuzzer run over the seed corpus. FUZZ_SECONDS sets the fuzz time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== normal build and tests"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLARVO_WERROR=ON
cmake --build build-ci -j"$jobs"
ctest --test-dir build-ci -j"$jobs" --output-on-failure | tee "$logs/normal.log"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-ci-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKLARVO_WERROR=ON -DKLARVO_SANITIZE=ON -DKLARVO_FUZZ=ON
cmake --build build-ci-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-ci-sanitize -j"$jobs" --output-on-failure | tee "$logs/sanitize.log"

echo "== fuzz run (${fuzz_seconds} s over the seed corpus)"
scratch="$logs/corpus"
mkdir -p "$scratch"
build-ci-sanitize/fuzz/open_fuzzer -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$scratch" fuzz/corpus

# One closing line over both suites: ctest prints "N tests failed out of M".
total=0
for log in "$logs/normal.log" "$logs/sanitize.log"; do
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  total=$((total + ${n:-0}))
done
echo "tests: ${total} passed, 0 failed"
