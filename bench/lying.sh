#!/usr/bin/env bash
# Cameras that lie the way weak embedded servers do: a day of three recordings (1 MiB, SIZE,
# 1 MiB, random bytes) whose middle one meets one fault of fakecam, fetched by
#   camsd-cli save DAY
#   curl -sS -f --retry 3 -C - -o FILE URL        (each file)
#   wget -q -c --tries=3 URL URL URL
# each into an empty folder, each run bounded by LIMIT seconds (then killed). Prints, for each
# fault and tool, how the run ended (exit status, or "killed"), its wall time, what became of the
# faulty recording (absent, byte-exact, or WRONG: a file under its name that is not the camera's),
# whether the other two are byte-exact, and the body bytes fakecam served for the faulty one, as a
# Markdown table.
#
# Usage: bench/lying.sh [BUILD_DIR]     (default: build)
# Environment: SIZE (8M), LIMIT (300); TMPDIR (/tmp) holds the card and the downloads.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=${SIZE:-8M}
limit=${LIMIT:-300}
cli=$build/src/camsd-cli
fakecam=$build/tools/fakecam/fakecam
for tool in "$cli" "$fakecam" curl wget cmp timeout; do
  command -v "$tool" >/dev/null || { echo "lying.sh: $tool is missing (build camsd-cli and fakecam; scripts/install)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-lying.XXXXXX")
bench=lying.sh
# shellcheck source=fakecam.sh
. "$root/bench/fakecam.sh"

day=20261201
card=$work/card
mkdir -p "$card/$day/record000"
names=(P261201_080000_081000.avi P261201_081000_082000.avi P261201_082000_083000.avi)
head -c 1M /dev/urandom >"$card/$day/record000/${names[0]}"
head -c "$(numfmt --from=iec "$size")" /dev/urandom >"$card/$day/record000/${names[1]}"
head -c 1M /dev/urandom >"$card/$day/record000/${names[2]}"
middle=/sd/$day/record000/${names[1]}

# name|fakecam options (%M is the faulty recording's path)
faults=(
  "206 starting one byte late, cut every 1 MiB|--cut-every 1048576 --range-lie %M=start"
  "206 of another total, cut every 1 MiB|--cut-every 1048576 --range-lie %M=total"
  "206 without Content-Range, cut every 1 MiB|--cut-every 1048576 --range-lie %M=none"
  "416 to every Range, cut every 1 MiB|--cut-every 1048576 --refuse-range %M"
  "Content-Length 1000 bytes longer than the body|--long-length %M=1000"
  "chunked body reset at 50 KB|--chunked-reset %M=50000"
  "a byte a second|--slow %M=1"
  "one byte, then every answer cut|--cut %M=1"
  "404 with an endless body|--endless-error %M=404"
  "500 with an endless body|--endless-error %M=500"
)

settings=$work/camsd.ini
# The values come from the command line; the file only has to be a settings file.
printf '[IP_Cam]\n' >"$settings"
out=$work/out

run_cli() { timeout -s KILL "$limit" "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$out" save "$day"; }
run_curl() {
  local name rc=0
  for name in "${names[@]}"; do
    timeout -s KILL "$limit" curl -sS -f --retry 3 -C - -o "$out/$day/$name" "$base/$name" || rc=$?
  done
  return $rc
}
run_wget() { timeout -s KILL "$limit" wget -q -c --tries=3 -P "$out/$day" "${names[@]/#/$base/}"; }
tools=(cli curl wget)
declare -A label=([cli]="camsd-cli save" [curl]="curl -f --retry 3 -C -" [wget]="wget -c --tries=3")

served_middle() {
  awk -v p="$middle" '$1 == "sent" && $3 == p { n += $2 } END { printf "%.0f\n", n }' "$log"
}

echo "lying.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), middle recording $size, runs bounded by $limit s" >&2
echo "| fault | command | ended | wall time | faulty recording | the other two | bytes served for it |"
echo "|---|---|---|---|---|---|---|"
for fault in "${faults[@]}"; do
  name=${fault%%|*}
  options=${fault#*|}
  for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086 # the options are words
    start_cam "$card" ${options//%M/$middle}
    base=http://127.0.0.1:$port/sd/$day/record000
    rm -rf "$out" && mkdir -p "$out/$day"
    t0=$(date +%s.%N)
    rc=0
    "run_$tool" >"$work/cmd.out" 2>"$work/cmd.err" || rc=$?
    t1=$(date +%s.%N)
    stop_cam
    ended="exit $rc"
    [ "$rc" -eq 137 ] && ended="killed at $limit s"
    faulty=absent
    if [ -e "$out/$day/${names[1]}" ]; then
      cmp -s "$card/$day/record000/${names[1]}" "$out/$day/${names[1]}" && faulty=byte-exact || faulty="WRONG ($(stat -c %s "$out/$day/${names[1]}") bytes)"
    fi
    others=byte-exact
    for i in 0 2; do
      cmp -s "$card/$day/record000/${names[$i]}" "$out/$day/${names[$i]}" 2>/dev/null || others="not both"
    done
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
    echo "| $name | ${label[$tool]} | $ended | $wall s | $faulty | $others | $(served_middle) |"
    echo "lying.sh: $name: ${label[$tool]}: $ended in $wall s: $(tail -c 300 "$work/cmd.err" | tr '\n' ' ')" >&2
  done
done
