#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build (warnings as errors),
# the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, and a
# short libFuzzer run over the seed corpus. FUZZ_SECONDS sets the fuzz time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== normal build and tests"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLARVO_WERROR=ON
cmake --build build-ci -j"$jobs"
ctest --test-dir build-ci -j"$jobs" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKLARVO_WERROR=ON -DKLARVO_SANITIZE=ON -DKLARVO_FUZZ=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure

echo "== fuzz run (${fuzz_seconds} s over the seed corpus)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build-asan/fuzz/open_fuzzer -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$scratch" fuzz/corpus
