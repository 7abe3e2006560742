#!/usr/bin/env bash
# Cameras at once: camsd-cli --cameras saves a day from each of CAMERAS (4) fakecams, each on a link
# limited to RATE (1,000,000) bytes a second (fakecam --slow on every path below /sd/; camsd-cli
# fetches one file at a time, so that is the camera's whole link), each card a day of FILES (4)
# recordings of SIZE (2 MiB) bytes. Three runs, each into empty folders and checked byte for byte:
#   one     --cameras with one camera's settings file: the camera alone
#   at once --cameras with all of them, --parallel CAMERAS
#   in turn --cameras with all of them, --parallel 1 (one after another)
# RUNS rounds in a rotating order; prints the median wall times and their ratio to one camera
# alone as a Markdown table.
#
# Usage: bench/cameras.sh [BUILD_DIR]     (default: build)
# Environment: RUNS (3), CAMERAS (4), FILES (4), SIZE (2097152), RATE (1000000); TMPDIR (/tmp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-3}
cameras=${CAMERAS:-4}
files=${FILES:-4}
size=${SIZE:-2097152}
rate=${RATE:-1000000}
cli=$build/src/camsd-cli
fakecam=$build/tools/fakecam/fakecam
for tool in "$cli" "$fakecam" diff; do
  command -v "$tool" >/dev/null || { echo "cameras.sh: $tool is missing (build camsd-cli and fakecam)" >&2; exit 2; }
done
help=$("$cli" --help) # not piped into grep -q, whose early exit would fail the pipe
[[ $help == *--parallel* ]] || { echo "cameras.sh: this camsd-cli has no --parallel" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-cameras.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
median() { tr -s ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The card: one day of ten-minute recordings, each starting with its name; every camera serves it.
day=20261201
card=$work/card
mkdir -p "$card/$day/record000"
head -c "$size" /dev/urandom >"$work/blob"
for ((i = 0; i < files; i++)); do
  s=$((8 * 3600 + i * 600)) e=$((8 * 3600 + i * 600 + 599))
  printf -v name 'P%s_%02d%02d%02d_%02d%02d%02d.avi' "${day:2:6}" $((s / 3600)) $((s / 60 % 60)) $((s % 60)) \
    $((e / 3600)) $((e / 60 % 60)) $((e % 60))
  { printf '%s' "$name"; tail -c $((size - ${#name})) "$work/blob"; } >"$card/$day/record000/$name"
done

# One fakecam and one settings file per camera: all/ holds every camera, one/ the first alone.
mkdir -p "$work/all" "$work/one"
for ((c = 1; c <= cameras; c++)); do
  : >"$work/fakecam$c.out"
  "$fakecam" --root "$card" --port 0 --slow "/sd/*=$rate" >"$work/fakecam$c.out" 2>&1 &
  pids+=($!)
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/fakecam$c.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "cameras.sh: fakecam did not start: $(cat "$work/fakecam$c.out")" >&2; exit 1; }
  printf '[IP_Cam]\nURL=127.0.0.1:%s\nUserName=admin\nVersion=admin\nDirectory=%s/out/cam%s\n' \
    "$port" "$work" "$c" >"$work/all/cam$c.ini"
done
cp "$work/all/cam1.ini" "$work/one/"

declare -A walls
labels=("one camera alone" "$cameras cameras at once (--parallel $cameras)" "$cameras cameras in turn (--parallel 1)")
run_0() { "$cli" --cameras "$work/one" save "$day"; }
run_1() { "$cli" --cameras "$work/all" --parallel "$cameras" save "$day"; }
run_2() { "$cli" --cameras "$work/all" --parallel 1 save "$day"; }
counts=(1 "$cameras" "$cameras")

# once K: run_K into empty folders; keeps its wall time; every camera's day must be whole.
once() {
  local k=$1 t0 t1 rc=0 w c
  rm -rf "$work/out"
  for ((c = 1; c <= cameras; c++)); do mkdir -p "$work/out/cam$c"; done
  t0=$(date +%s.%N)
  "run_$k" >"$work/cmd.out" 2>"$work/cmd.err" || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" -eq 0 ] || { echo "cameras.sh: ${labels[$k]} failed ($rc): $(tail -3 "$work/cmd.err")" >&2; exit 1; }
  for ((c = 1; c <= counts[k]; c++)); do
    diff -rq -x recdata.db -x '.*' "$card/$day/record000" "$work/out/cam$c/$day" >/dev/null ||
      { echo "cameras.sh: ${labels[$k]}: camera $c's files differ from the card" >&2; exit 1; }
  done
  w=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  walls[$k]+=" $w"
  echo "cameras.sh: ${labels[$k]}: $w s" >&2
}

echo "cameras.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); $cameras cameras at" \
  "$rate B/s, $files x $size bytes each" >&2
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < 3; k++)); do
    once $(((i + k) % 3))
  done
done

alone=$(echo "${walls[0]}" | median)
echo "| run | median wall time | ratio to one camera alone | wall times (s) |"
echo "|---|---|---|---|"
for ((k = 0; k < 3; k++)); do
  m=$(echo "${walls[$k]}" | median)
  echo "| ${labels[$k]} | $m s | $(awk -v a="$m" -v b="$alone" 'BEGIN { printf "%.2f", a / b }') |${walls[$k]} |"
done
