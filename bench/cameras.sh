#!/usr/bin/env bash
# Cameras at once: camsd-cli --cameras saves a day from each of 1, 4, 16 and 32 (COUNTS) fakecams,
# all at once (--parallel N), each on a link limited to RATE (1,000,000) bytes a second (fakecam
# --slow on every path below /sd/; camsd-cli fetches one file at a time, so that is the camera's
# whole link), each card a day of FILES (4) recordings of SIZE (2 MiB) bytes. Besides: the 4
# cameras one after another (--parallel 1), and, with IMAGE set (a camsd-cli image of
# scripts/container), one camera and the most cameras run by the image with podman.
# Every run goes into empty folders and is checked byte for byte; RUNS rounds in a rotating
# order. Prints, as a Markdown table, the median wall time, its ratio to one camera alone, and
# camsd-cli's peak resident memory (VmHWM) and peak threads, read from /proc every 20 ms.
#
# Usage: bench/cameras.sh [BUILD_DIR]     (default: build)
# Environment: RUNS (3), COUNTS ("1 4 16 32"), FILES (4), SIZE (2097152), RATE (1000000),
# IMAGE (none), PODMAN_OPTIONS (what `scripts/container --podman-options` prints); TMPDIR (/tmp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-3}
read -r -a counts <<<"${COUNTS:-1 4 16 32}"
files=${FILES:-4}
size=${SIZE:-2097152}
rate=${RATE:-1000000}
image=${IMAGE:-}
cli=$build/src/camsd-cli
fakecam=$build/tools/fakecam/fakecam
for tool in "$cli" "$fakecam" diff; do
  command -v "$tool" >/dev/null || { echo "cameras.sh: $tool is missing (build camsd-cli and fakecam)" >&2; exit 2; }
done
help=$("$cli" --help) # not piped into grep -q, whose early exit would fail the pipe
[[ $help == *--parallel* ]] || { echo "cameras.sh: this camsd-cli has no --parallel" >&2; exit 2; }
[ "${counts[0]}" = 1 ] || { echo "cameras.sh: COUNTS must begin with 1, the anchor" >&2; exit 2; }
most=${counts[-1]}
options=()
if [ -n "$image" ]; then
  command -v podman >/dev/null || { echo "cameras.sh: IMAGE needs podman" >&2; exit 2; }
  read -r -a options <<<"${PODMAN_OPTIONS-$(bash "$root/scripts/container" --podman-options | tr '\n' ' ')}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-cameras.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$image" ] || podman rm --force "camsd-bench-$$" >/dev/null 2>&1 || true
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

# One fakecam per camera; host/N/ holds the settings of cameras 1..N for camsd-cli on this host,
# image/N/ the same with the download folders where the image mounts them.
for ((c = 1; c <= most; c++)); do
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
  for n in "${counts[@]}"; do
    [ "$c" -le "$n" ] || continue
    mkdir -p "$work/host/$n" "$work/image/$n"
    printf '[IP_Cam]\nURL=127.0.0.1:%s\nUserName=admin\nVersion=admin\nDirectory=%s\n' \
      "$port" "$work/out/cam$c" >"$work/host/$n/cam$c.ini"
    printf '[IP_Cam]\nURL=127.0.0.1:%s\nUserName=admin\nVersion=admin\nDirectory=/data/cam%s\n' \
      "$port" "$c" >"$work/image/$n/cam$c.ini"
  done
done

# The runs: a label, how many cameras, and the command.
labels=() cams=() commands=()
add() { labels+=("$1"); cams+=("$2"); commands+=("$3"); }
add "one camera alone" 1 "host 1"
for n in "${counts[@]:1}"; do
  add "$n cameras at once (--parallel $n)" "$n" "host $n --parallel $n"
done
[[ " ${counts[*]} " != *" 4 "* ]] || add "4 cameras in turn (--parallel 1)" 4 "host 4 --parallel 1"
if [ -n "$image" ]; then
  add "1 camera, in the image" 1 "in_image 1 --parallel 1"
  add "$most cameras at once, in the image" "$most" "in_image $most --parallel $most"
fi
# Each run is in the background: exec, so that its pid is camsd-cli's (podman's for the image).
host() { exec "$cli" --cameras "$work/host/$1" "${@:2}" save "$day"; }
in_image() {
  chmod -R a+rwx "$work/out" # the image's own account writes there
  exec podman run --rm --name "camsd-bench-$$" --network host "${options[@]}" \
    -v "$work/image/$1:/config:ro" -v "$work/out:/data" "$image" "${@:2}" save "$day"
}

# The peak resident memory (KiB) and threads of PID, sampled until it ends.
sample() {
  local pid=$1 hwm=0 threads=0 key value rest
  while [ -r "/proc/$pid/status" ]; do
    while read -r key value rest; do
      case $key in
        VmHWM:) ((value > hwm)) && hwm=$value ;;
        Threads:) ((value > threads)) && threads=$value ;;
      esac
    done <"/proc/$pid/status" 2>/dev/null || true
    sleep 0.02
  done
  echo "$hwm $threads"
}

# The pid of camsd-cli: the process itself here, the container's first process (the entrypoint
# execs camsd-cli) for the image.
camsd_pid() {
  local k=$1 pid=$2 inner
  [[ ${commands[$k]} == in_image* ]] || { echo "$pid"; return; }
  for _ in $(seq 400); do
    inner=$(podman inspect --format '{{.State.Pid}}' "camsd-bench-$$" 2>/dev/null || true)
    [ -n "$inner" ] && [ "$inner" != 0 ] && { echo "$inner"; return; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  echo "$pid"
}

declare -A walls rss threads
# once K: run K into empty folders; keeps its wall time, memory and threads; every day is whole.
once() {
  local k=$1 t0 t1 rc=0 w c pid peak
  rm -rf "$work/out"
  mkdir -p "$work/out"
  for ((c = 1; c <= cams[k]; c++)); do mkdir -p "$work/out/cam$c"; done
  t0=$(date +%s.%N)
  # shellcheck disable=SC2086 # the command is words of ours
  ${commands[$k]} >"$work/cmd.out" 2>"$work/cmd.err" &
  pid=$!
  peak=$(sample "$(camsd_pid "$k" "$pid")")
  wait "$pid" || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" -eq 0 ] || { echo "cameras.sh: ${labels[$k]} failed ($rc): $(tail -3 "$work/cmd.err")" >&2; exit 1; }
  for ((c = 1; c <= cams[k]; c++)); do
    diff -rq -x recdata.db -x '.*' "$card/$day/record000" "$work/out/cam$c/$day" >/dev/null ||
      { echo "cameras.sh: ${labels[$k]}: camera $c's files differ from the card" >&2; exit 1; }
  done
  w=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  walls[$k]+=" $w"
  rss[$k]+=" $(awk -v k="${peak% *}" 'BEGIN { printf "%.1f", k / 1024 }')"
  threads[$k]+=" ${peak#* }"
  echo "cameras.sh: ${labels[$k]}: $w s, ${rss[$k]##* } MiB, ${peak#* } threads" >&2
}

echo "cameras.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); $most cameras at" \
  "$rate B/s, $files x $size bytes each" >&2
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < ${#labels[@]}; k++)); do
    once $(((i + k) % ${#labels[@]}))
  done
done

alone=$(echo "${walls[0]}" | median)
echo "| run | median wall time | ratio to one camera alone | peak RSS (median) | peak threads (median) | wall times (s) |"
echo "|---|---|---|---|---|---|"
for ((k = 0; k < ${#labels[@]}; k++)); do
  m=$(echo "${walls[$k]}" | median)
  echo "| ${labels[$k]} | $m s | $(awk -v a="$m" -v b="$alone" 'BEGIN { printf "%.2f", a / b }') |" \
    "$(echo "${rss[$k]}" | median) MiB | $(echo "${threads[$k]}" | median) |${walls[$k]} |"
done
