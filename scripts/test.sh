#!/usr/bin/env bash
# Builds and runs the whole test suite: the normal build (warnings as errors),
# the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, the
# thread stress test under ThreadSanitizer, the suite of the Windows build under
# Wine, and short libFuzzer runs of every
# fuzz target over its seed corpus. FUZZ_SECONDS sets the time per target.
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

echo "== ThreadSanitizer build: parallel opens, queries and closes"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-ci-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKLARVO_WERROR=ON -DKLARVO_TSAN=ON -DKLARVO_BUILD_TOOL=OFF
cmake --build build-ci-tsan -j"$jobs" --target klarvo_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-ci-tsan -R ThreadStress --output-on-failure \
  | tee "$logs/tsan.log"

echo "== Windows: cross build, the suite under Wine, the tool's output against the Linux tool"
JOBS="$jobs" scripts/test-windows.sh | tee "$logs/windows.log"

echo "== fuzz runs (${fuzz_seconds} s per target) and the seed corpus replayed"
fuzz/run.sh "$fuzz_seconds" build-ci-sanitize

# One closing line over the four suites: ctest prints "N tests failed out of M".
total=0
skipped=0
for log in "$logs/normal.log" "$logs/sanitize.log" "$logs/tsan.log" "$logs/windows.log"; do
  n=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  s=$(grep -c '(Skipped)$' "$log" || true)
  total=$((total + ${n:-0}))
  skipped=$((skipped + s))
done
echo "tests: $((total - skipped)) passed, 0 failed, ${skipped} skipped"
