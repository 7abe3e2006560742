#!/usr/bin/env bash
# One video from a time window: camsd-cli export --saved-only against ffmpeg's concat demuxer with
# stream copy (ffmpeg -f concat -safe 0 -i LIST -c copy), alone and followed by `sync FILE` (the
# export syncs its file before it takes its name), on the same saved recordings, FILES (8)
# of SECONDS_EACH (30) s each at 15 frames a second, 640x480, with 16 kHz sound, made by ffmpeg
# once:
#   motion-JPEG AVIs with 16-bit PCM sound, joined into .mkv
#   H.264 AVIs with AAC sound, joined into .mp4
# (sound both copy as it is). RUNS rounds, the three taking turns in a rotating order, each writing
# a new file; each result must hold every frame. Prints the median wall times and the ratios as a
# Markdown table.
# Then the memory a cut far from its key frame takes: the last 5 s of one H.264 recording of
# LONG_SECONDS (600) with a single key frame and G.711 sound, exported into .mkv under
# /usr/bin/time -v; prints its peak resident set size.
#
# Usage: bench/export.sh [BUILD_DIR]     (default: build)
# Environment: RUNS (5), FILES (8), SECONDS_EACH (30), LONG_SECONDS (600); TMPDIR (/tmp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
files=${FILES:-8}
seconds=${SECONDS_EACH:-30}
long=${LONG_SECONDS:-600}
cli=$build/src/camsd-cli
for tool in "$cli" ffmpeg ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "export.sh: $tool is missing (build camsd-cli; scripts/install)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-export.XXXXXX")
trap 'rm -rf "$work"' EXIT
median() { tr -s ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

day=20261201
printf '[IP_Cam]\nURL=127.0.0.1:1\nDirectory=%s/dl\n' "$work" >"$work/camsd.ini"

# make CODEC SOUND ARGS...: FILES recordings of the day, back to back from 08:00, and ffmpeg's list
# of them.
make() {
  local codec=$1 sound=$2 i s e name
  shift 2
  rm -rf "$work/dl"
  mkdir -p "$work/dl/$day"
  : >"$work/list"
  for ((i = 0; i < files; i++)); do
    s=$((8 * 3600 + i * seconds)) e=$((8 * 3600 + (i + 1) * seconds))
    printf -v name 'P%s_%02d%02d%02d_%02d%02d%02d.avi' "${day:2:6}" $((s / 3600)) $((s / 60 % 60)) $((s % 60)) \
      $((e / 3600)) $((e / 60 % 60)) $((e % 60))
    ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=15:duration=$seconds" \
      -f lavfi -i "sine=frequency=$((300 + i * 40)):sample_rate=16000:duration=$seconds" -vf "hue=h=$((i * 40))" \
      -c:v "$codec" "$@" -c:a "$sound" "$work/dl/$day/$name"
    echo "file '$work/dl/$day/$name'" >>"$work/list"
  done
}

frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

declare -A walls
# once LABEL EXT K: run K (0 camsd-cli, 1 ffmpeg, 2 ffmpeg and sync) into a new file; keeps its
# wall time.
once() {
  local label=$1 ext=$2 k=$3 out t0 t1 rc=0 w
  out=$work/out-$k.$ext
  rm -f "$out"
  t0=$(date +%s.%N)
  if [ "$k" -eq 0 ]; then
    "$cli" --settings "$work/camsd.ini" export --saved-only --from "2026-12-01 08:00" --to "2026-12-01 23:00" \
      -o "$out" >"$work/cmd.out" 2>"$work/cmd.err" || rc=$?
  else
    ffmpeg -v error -f concat -safe 0 -i "$work/list" -c copy "$out" >"$work/cmd.out" 2>"$work/cmd.err" || rc=$?
    [ "$k" -eq 1 ] || [ "$rc" -ne 0 ] || sync "$out" || rc=$?
  fi
  t1=$(date +%s.%N)
  [ "$rc" -eq 0 ] || { echo "export.sh: $label run $k failed ($rc): $(tail -3 "$work/cmd.err")" >&2; exit 1; }
  [ "$(frames "$out")" -eq "$expected" ] ||
    { echo "export.sh: $label run $k: $(frames "$out") frames, not $expected" >&2; exit 1; }
  w=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  walls[$label,$k]+=" $w"
}

echo "export.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); $files recordings of" \
  "$seconds s at 15 frames a second, 640x480" >&2
echo "| recordings | joined into | size | camsd-cli export | ffmpeg -f concat -c copy | ratio | ffmpeg, then sync FILE | ratio |"
echo "|---|---|---|---|---|---|---|---|"
for set in "motion-JPEG+PCM mkv mjpeg pcm_s16le -q:v 5" "H.264+AAC mp4 libx264 aac -preset ultrafast -g 30 -bf 0"; do
  read -r label ext codec sound args <<<"$set"
  # shellcheck disable=SC2086
  make "$codec" "$sound" $args
  expected=0
  for f in "$work/dl/$day"/*.avi; do expected=$((expected + $(frames "$f"))); done
  cat "$work/dl/$day"/*.avi >/dev/null # both start from the page cache
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < 3; k++)); do
      once "$label" "$ext" $(((i + k) % 3))
    done
  done
  ours=$(echo "${walls[$label,0]}" | median)
  theirs=$(echo "${walls[$label,1]}" | median)
  synced=$(echo "${walls[$label,2]}" | median)
  size=$(du -sm "$work/dl/$day" | cut -f1)
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  echo "| $files $label AVIs | .$ext | $size MB | $ours s | $theirs s | $(ratio "$ours" "$theirs") |" \
    "$synced s | $(ratio "$ours" "$synced") |"
done

# The last 5 s of a long recording whose only key frame is its first: the export streams from it.
rm -rf "$work/dl"
mkdir -p "$work/dl/$day"
end=$((8 * 3600 + long))
printf -v name 'P%s_080000_%02d%02d%02d.avi' "${day:2:6}" $((end / 3600)) $((end / 60 % 60)) $((end % 60))
ffmpeg -v error -f lavfi -i "testsrc2=size=640x480:rate=15:duration=$long" \
  -f lavfi -i "sine=frequency=400:sample_rate=8000:duration=$long" -c:v libx264 -preset ultrafast \
  -x264-params keyint=infinite:scenecut=0 -bf 0 -c:a pcm_mulaw "$work/dl/$day/$name"
keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 "$work/dl/$day/$name" |
  grep -c K)
printf -v from '%02d:%02d:%02d' $(((end - 5) / 3600)) $(((end - 5) / 60 % 60)) $(((end - 5) % 60))
printf -v to '%02d:%02d:%02d' $((end / 3600)) $((end / 60 % 60)) $((end % 60))
/usr/bin/time -v "$cli" --settings "$work/camsd.ini" export --saved-only --from "2026-12-01 $from" \
  --to "2026-12-01 $to" -o "$work/tail.mkv" >"$work/cmd.out" 2>"$work/time.txt" ||
  { echo "export.sh: the export of the last 5 s failed: $(tail -3 "$work/time.txt")" >&2; exit 1; }
peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.txt")
echo
echo "| recording | key frames | size | window | peak RSS |"
echo "|---|---|---|---|---|"
echo "| H.264+G.711, $long s | $keys | $(du -m "$work/dl/$day/$name" | cut -f1) MB | last 5 s | $peak MiB |"
