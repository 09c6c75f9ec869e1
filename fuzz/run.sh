#!/usr/bin/env bash
# fuzz/run.sh SECONDS [BUILD_DIR [TARGET...]]: runs every fuzz target (or the
# targets named: open, asf, flac, ...) for SECONDS each, in parallel (one
# process per target), over its seed corpus, then replays the whole seed
# corpus through open_fuzzer as a regression run. Findings go to
# fuzz/artifacts/. BUILD_DIR is a build configured with -DKLARVO_FUZZ=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
build=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p fuzz/artifacts

declare -A seeds=(
  [open]=. [asf]=asf [riff]=riff [aiff_au]=aiff_au [quicktime]=quicktime [iso_media]=quicktime
  [realmedia]=realmedia [mpeg_audio]=mpeg_audio [mpeg_system]=mpeg_system [codecs]=codecs
  [matroska]=matroska [elementary_audio]=elementary_audio [flv]=flv
  [transport_stream]=transport_stream [raw_video]=raw_video [flac]=flac [ogg]=ogg
)
# Where a family's real files are, when not under its own name.
declare -A data_dirs=([transport_stream]=mpeg_system)

# Real files join the committed seeds, each behind three mode bytes (0: a
# plain host source, 0x10: the library's memory source, 0x20: its file
# source), so each target starts from the test files and samples on every
# road a file can take into the library.
declare -A extensions=(
  [asf]='wma|wmv|asf' [riff]='wav|avi' [aiff_au]='aif|aiff|aifc|au' [quicktime]='mov|mp4|m4a|3gp|3g2'
  [realmedia]='rm|ra' [mpeg_audio]='mp3' [mpeg_system]='mpg|vob|ts|m2ts|m1v|m2v'
  [codecs]='264|265|aac|ac3|eac3|dts' [matroska]='mkv|mka|mks|mk3d|webm'
  [elementary_audio]='aac|adts|ac3|eac3|amr|awb' [flv]='flv'
  [transport_stream]='ts|m2ts' [raw_video]='264|265|h264|hevc' [flac]='flac'
  [ogg]='ogg|oga|ogv|opus|spx'
)
prefixed_seeds() {
  local family=$1 out=$2 f
  mkdir -p "$out"
  for f in tests/data/"${data_dirs[$family]:-$family}"/* samples/*; do
    [ -f "$f" ] || continue
    [[ "${f,,}" =~ \.(${extensions[$family]})$ ]] || continue
    [ "$(stat -c %s "$f")" -le 1048576 ] || continue
    { printf '\0'; cat "$f"; } > "$out/$(basename "$f")"
    { printf '\020'; cat "$f"; } > "$out/$(basename "$f").memory"
    { printf '\040'; cat "$f"; } > "$out/$(basename "$f").file"
  done
}

families=("$@")
[ ${#families[@]} -gt 0 ] || families=("${!seeds[@]}")
pids=()
for family in "${families[@]}"; do
  [ -n "${seeds[$family]+set}" ] || { echo "unknown target $family" >&2; exit 2; }
  target="$build/fuzz/${family}_fuzzer"
  [ -x "$target" ] || { echo "missing $target" >&2; exit 2; }
  corpus="fuzz/corpus/${seeds[$family]}"
  extra=()
  if [ "$family" = open ]; then
    corpus=fuzz/corpus
  else
    prefixed_seeds "${seeds[$family]}" "$work/real-$family"
    extra=("$work/real-$family")
  fi
  mkdir -p "$work/$family" "$corpus"
  dict=()
  [ -f "fuzz/dict/${seeds[$family]}.dict" ] && dict=(-dict="fuzz/dict/${seeds[$family]}.dict")
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="fuzz/artifacts/${family}-" "${dict[@]}" "$work/$family" "$corpus" "${extra[@]}" \
    > "$work/$family.log" 2>&1 &
  pids+=("$!:$family")
done

status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  family=${entry#*:}
  if wait "$pid"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$family.log")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/$family.log" | tail -n 1)
  echo "$family: $result, ${execs:-?} executions, ${cov:-no coverage line}"
  [ "$result" = ok ] || tail -n 40 "$work/$family.log"
done

echo "== regression run over the whole seed corpus"
mapfile -t inputs < <(find fuzz/corpus tests/regressions -type f 2>/dev/null | sort)
if [ ${#inputs[@]} -gt 0 ]; then
  "$build/fuzz/open_fuzzer" "${inputs[@]}" > "$work/replay.log" 2>&1 || {
    tail -n 40 "$work/replay.log"
    status=1
  }
  echo "replayed ${#inputs[@]} inputs"
fi
exit $status
