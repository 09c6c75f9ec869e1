#!/usr/bin/env bash
# Cross-builds klarvo.dll, klarvo.exe and the test suite for 64-bit Windows
# with mingw-w64 and runs the suite under Wine (the DLL's export table is one
# of the tests); builds the DLL and the tool for 32-bit Windows and checks its
# export table; then checks that the Windows tool under Wine prints the same
# `klarvo --json` as the Linux tool for every sample and real test file.
# Installs the Debian packages it needs when they are missing. JOBS sets the
# build parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=${JOBS:-$(nproc)}
win_build=build-ci-win64
win32_build=build-ci-win32
linux_build=build-ci-linux-tool

echo "== packages"
scripts/setup-debian.sh
packages=(
  g++-mingw-w64-x86-64 mingw-w64-tools binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 libgtest-dev g++-mingw-w64-i686 binutils-mingw-w64-i686
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  # With Wine's recommended packages, as on the machines this was proven on.
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y \
    "${missing[@]}"
fi

echo "== cross build: klarvo.dll, klarvo.exe, tests"
cmake -S . -B "$win_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKLARVO_WERROR=ON
cmake --build "$win_build" -j"$jobs"
wine_run="$PWD/$win_build/wine-run.sh"
if [ ! -x "$wine_run" ]; then
  echo "no Wine wrapper in $win_build: is wine installed?" >&2
  exit 1
fi

# The first start creates the prefix; do it once before the tests run in
# parallel. The Wine server of the prefix is stopped when the script ends.
export WINEPREFIX="$PWD/$win_build/wineprefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"$wine_run" cmd /c exit 0 >/dev/null 2>&1 || true
echo "Wine prefix $WINEPREFIX ready"

echo "== tests under Wine"
ctest --test-dir "$win_build" -j"$jobs" --output-on-failure --timeout 120

echo "== installed tree: the examples as Windows hosts, under Wine"
stage="$PWD/$win_build/stage"
rm -rf "$stage"
cmake --install "$win_build" --prefix "$stage" >/dev/null
cmake -S examples -B "$win_build/examples" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -Dklarvo_DIR="$stage/lib/cmake/klarvo"
cmake --build "$win_build/examples" -j"$jobs"
cp "$stage/bin/klarvo.dll" "$win_build/examples/"
for example in klarvo_info_c klarvo_info_cpp; do
  "$wine_run" "$win_build/examples/$example.exe" samples/sox_sine.wav >/dev/null
done
echo "both examples read samples/sox_sine.wav through the installed klarvo.dll"

# 32-bit Windows: built and its export table checked (where names could
# come out decorated), not run: that would take the 32-bit Wine.
echo "== cross build for 32-bit Windows: klarvo.dll, klarvo.exe"
cmake -S . -B "$win32_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKLARVO_WERROR=ON -DKLARVO_BUILD_TESTS=OFF
cmake --build "$win32_build" -j"$jobs"
cmake -DLIBRARY="$win32_build/bin/klarvo.dll" -DOBJDUMP=i686-w64-mingw32-objdump \
  -DEXPECTED=src/api/exports.map -P tests/windows/check_dll_exports.cmake
i686-w64-mingw32-gcc -std=c11 -Wall -Wextra -Wpedantic -Werror -Iinclude -fsyntax-only \
  tests/c/c_header_test.c

echo "== Linux tool"
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLARVO_WERROR=ON \
  -DKLARVO_BUILD_TESTS=OFF
cmake --build "$linux_build" -j"$jobs"

echo "== klarvo --json: Windows tool under Wine against the Linux tool"
linux_tool=$(find "$linux_build/tools" -type f -name klarvo -perm -u+x | head -n 1)
windows_tool="$win_build/bin/klarvo.exe"
files=()
while IFS= read -r -d '' f; do
  files+=("$f")
done < <(find samples tests/data -type f ! -name '*.md' -print0 | sort -z)
# The files above hold no single-byte text beyond ASCII. One more, made here:
# a sample whose ID3v1 title (ANSI text) uses bytes that Windows-1252 and
# Latin-1 spell differently, so that a Wine with another ANSI code page
# shows up in the comparison.
fixtures="$win_build/json-check"
mkdir -p "$fixtures"
ansi="$fixtures/ansi-id3v1-title.mp3"
cp samples/tagged_id3v2_id3v1.mp3 "$ansi"
size=$(stat -c %s "$ansi")
{
  printf 'TAG\x80 Caf\xe9 \x93ANSI\x94'
  head -c 17 /dev/zero
} | dd of="$ansi" bs=1 seek=$((size - 128)) conv=notrunc status=none
files+=("$ansi")
out=$(mktemp -d)
trap 'rm -rf "$out"; wineserver -k >/dev/null 2>&1 || true' EXIT
set +e
"$linux_tool" --json "${files[@]}" >"$out/linux.json" 2>"$out/linux.err"
linux_status=$?
"$wine_run" "$windows_tool" --json "${files[@]}" >"$out/windows.raw" 2>"$out/windows.err"
windows_status=$?
set -e
# The Windows tool ends its lines with CR LF and may spell the paths it was
# given with backslashes; neither is a difference in what it found.
tr -d '\r' <"$out/windows.raw" | sed -e '/"path"/ s|\\\\|/|g' >"$out/windows.json"
if [ "$linux_status" -ne "$windows_status" ]; then
  echo "exit status differs: Linux $linux_status, Windows $windows_status" >&2
  cat "$out/windows.err" >&2
  exit 1
fi
if ! diff -u "$out/linux.json" "$out/windows.json"; then
  echo "klarvo --json differs between the Linux and the Windows tool" >&2
  exit 1
fi
echo "same output for ${#files[@]} files ($(wc -l <"$out/linux.json") lines, exit status $linux_status)"

echo "windows: done in $(($(date +%s) - start)) s"
