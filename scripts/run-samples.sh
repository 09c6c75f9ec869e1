#!/usr/bin/env bash
# Builds the library and the klarvo tool (Release) and runs the tool on every
# file in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh >&2
# Build messages go to stderr: stdout holds only the reports.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKLARVO_BUILD_TESTS=OFF >&2
cmake --build build -j"$(nproc)" >&2
shopt -s nullglob
files=()
for f in samples/*; do
  case "$f" in *.md) ;; *) files+=("$f") ;; esac
done
if [ ${#files[@]} -eq 0 ]; then
  echo "samples/ holds no media files yet"
  exit 0
fi
build/tools/klarvo/klarvo "${files[@]}"
