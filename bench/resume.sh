#!/usr/bin/env bash
# Resume on a camera that cuts every response: a day of two recordings of SIZE (random bytes) on
# fakecam --cut-every CUT, fetched by
#   camsd-cli save DAY
#   curl --retry 10 -C - -o FILE URL            (each file)
#   curl -C - -o FILE URL, again until it ends well, 10 tries at most   (each file; a shell loop)
#   wget -c --tries=10 URL URL
# each into an empty folder, the tools taking turns in a rotating order, RUNS rounds. Prints for each
# tool the runs that ended well with both files byte-exact, the median wall time, and the median
# body bytes fakecam served (its request log) against the bytes on the card, as a Markdown table.
#
# Usage: bench/resume.sh [BUILD_DIR]     (default: build)
# Environment: RUNS (5), SIZE (256M), CUT (32M); TMPDIR (/tmp) holds the card and the downloads.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-5}
size=${SIZE:-256M}
cut=${CUT:-32M}
cli=$build/src/camsd-cli
fakecam=$build/tools/fakecam/fakecam
for tool in "$cli" "$fakecam" curl wget cmp; do
  command -v "$tool" >/dev/null || { echo "resume.sh: $tool is missing (build camsd-cli and fakecam; scripts/install)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-resume.XXXXXX")
bench=resume.sh
# shellcheck source=fakecam.sh
. "$root/bench/fakecam.sh"

day=20261201
card=$work/card
mkdir -p "$card/$day/record000"
names=(P261201_080000_082000.avi P261201_082000_084000.avi)
for name in "${names[@]}"; do
  head -c "$(numfmt --from=iec "$size")" /dev/urandom >"$card/$day/record000/$name"
done
card_bytes=$(cat "$card/$day/record000"/* | wc -c)

start_cam "$card" --cut-every "$(numfmt --from=iec "$cut")"
base=http://127.0.0.1:$port/sd/$day/record000

settings=$work/camsd.ini
# The values come from the command line; the file only has to be a settings file.
printf '[IP_Cam]\n' >"$settings"
out=$work/out

run_cli() { "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$out" save "$day"; }
run_curl() {
  local name rc=0
  for name in "${names[@]}"; do
    curl -sS --retry 10 -C - -o "$out/$day/$name" "$base/$name" || rc=$?
  done
  return $rc
}
run_curl_loop() {
  local name try rc=0
  for name in "${names[@]}"; do
    for try in $(seq 10); do
      curl -sS -C - -o "$out/$day/$name" "$base/$name" && break
      [ "$try" -lt 10 ] || rc=1
    done
  done
  return $rc
}
run_wget() { wget -q -c --tries=10 -P "$out/$day" "${names[@]/#/$base/}"; }

tools=(cli curl curl_loop wget)
declare -A label=([cli]="camsd-cli save" [curl]="curl --retry 10 -C -" [curl_loop]="curl -C - in a shell loop of 10 tries"
  [wget]="wget -c --tries=10")
declare -A walls served good

# The body bytes of the responses logged after line `from`, once every request there has ended.
served_since() {
  local from=$1 i
  for i in $(seq 400); do
    tail -n +"$((from + 1))" "$log" | awk '$1 == "sent" { s++ } $1 != "sent" { r++ } END { exit !(s == r) }' && break
    sleep 0.05
  done
  tail -n +"$((from + 1))" "$log" | awk '$1 == "sent" { n += $2 } END { print n + 0 }'
}

once() {
  local tool=$1 from t0 t1 rc=0 exact=1 name bytes
  rm -rf "$out" && mkdir -p "$out/$day"
  sync
  from=$(wc -l <"$log")
  t0=$(date +%s.%N)
  "run_$tool" >"$work/cmd.out" 2>"$work/cmd.err" || rc=$?
  t1=$(date +%s.%N)
  bytes=$(served_since "$from")
  for name in "${names[@]}"; do
    cmp -s "$card/$day/record000/$name" "$out/$day/$name" || exact=0
  done
  walls[$tool]+=" $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')"
  served[$tool]+=" $bytes"
  [ "$rc" -eq 0 ] && [ "$exact" -eq 1 ] && good[$tool]=$((${good[$tool]:-0} + 1))
  echo "resume.sh: ${label[$tool]}: exit $rc, byte-exact $exact, $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s, served $bytes: $(tail -c 300 "$work/cmd.err" | tr '\n' ' ')" >&2
}

echo "resume.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $runs rounds, 2 x $size cut every $cut" >&2
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < ${#tools[@]}; k++)); do
    once "${tools[$(((i + k) % ${#tools[@]}))]}"
  done
done

echo "| command | runs complete and byte-exact | median wall time | median bytes served | served / card | wall times (s) |"
echo "|---|---|---|---|---|---|"
for tool in "${tools[@]}"; do
  ms=$(echo "${served[$tool]}" | median)
  echo "| ${label[$tool]} | ${good[$tool]:-0} of $runs | $(echo "${walls[$tool]}" | median) s | $ms | $(awk -v a="$ms" -v b="$card_bytes" 'BEGIN { printf "%.3f", a / b }') |${walls[$tool]} |"
done
