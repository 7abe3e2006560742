#!/usr/bin/env bash
# Catch-up on a link with latency: fakecam --latency LATENCY serves one-minute recordings of 64-128 KiB.
#   day     a day of COUNT (1,440) recordings: camsd-cli save with 1 and with 4 connections against
#           curl -Z --parallel-max 4 -K list and wget -nc -i list, each into an empty folder
#   resync  the same card already complete: camsd-cli sync and camsd-cli save --skip-existing DAY,
#           and beside them wget -nc -i list on its own complete folder (wget asks nothing then)
#   quick   QUICK (240) recordings: camsd-cli --connections 4 save DAY against curl -Z --parallel-max 4
# The tools of a part take turns in a rotating order, RUNS rounds (QUICK_RUNS for quick). Prints the
# median wall time, its ratio to curl's (day, quick), and the requests fakecam logged (all of them,
# and those for single recordings: GET or HEAD below record000/) as a Markdown table.
# A camsd-cli without --connections runs its one connection where 4 are asked, and says so.
#
# Usage: bench/catchup.sh [BUILD_DIR] [PART...]     (default: build, all parts)
# Environment: RUNS (5), QUICK_RUNS (3), COUNT (1440), QUICK (240), LATENCY (50, ms); TMPDIR (/tmp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(day resync quick)
runs=${RUNS:-5}
quick_runs=${QUICK_RUNS:-3}
count=${COUNT:-1440}
quick=${QUICK:-240}
latency=${LATENCY:-50}
cli=$build/src/camsd-cli
fakecam=$build/tools/fakecam/fakecam
for tool in "$cli" "$fakecam" curl wget diff; do
  command -v "$tool" >/dev/null || { echo "catchup.sh: $tool is missing (build camsd-cli and fakecam; scripts/install)" >&2; exit 2; }
done
four=(--connections 4)
help=$("$cli" --help) # not piped into grep -q, whose early exit would fail the pipe
if [[ $help != *--connections* ]]; then
  four=()
  echo "catchup.sh: this camsd-cli has no --connections: its '4 connections' runs use one" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-catchup.XXXXXX")
bench=catchup.sh
# shellcheck source=fakecam.sh
. "$root/bench/fakecam.sh"


# make_day CARD DAY COUNT: one-minute recordings from midnight, 64-128 KiB, each starting with its name.
head -c 131072 /dev/urandom >"$work/blob"
make_day() {
  local dir=$1/$2/record000 n=$3 yymmdd=${2:2:6} i s e name size
  mkdir -p "$dir"
  for ((i = 0; i < n; i++)); do
    s=$((i * 60)) e=$((i * 60 + 59))
    printf -v name 'P%s_%02d%02d%02d_%02d%02d%02d.avi' "$yymmdd" $((s / 3600)) $((s / 60 % 60)) $((s % 60)) \
      $((e / 3600)) $((e / 60 % 60)) $((e % 60))
    size=$((65536 + i * 7919 % 65537))
    { printf '%s' "$name"; head -c $((size - ${#name})) "$work/blob"; } >"$dir/$name"
  done
}

# The lists of the anchors: the day's index, then every recording.
lists() {
  local card=$1 day=$2 out=$3 f url
  : >"$work/curl.list"
  : >"$work/wget.list"
  for f in "$card/$day/recdata.db" "$card/$day"/record000/*.avi; do
    if [ "${f##*/}" = recdata.db ]; then url=http://127.0.0.1:$port/sd/$day/recdata.db; else url=http://127.0.0.1:$port/sd/$day/record000/${f##*/}; fi
    printf 'url = "%s"\noutput = "%s/%s/%s"\n' "$url" "$out" "$day" "${f##*/}" >>"$work/curl.list"
    echo "$url" >>"$work/wget.list"
  done
}

settings=$work/camsd.ini
# The values come from the command line; the file only has to be a settings file.
printf '[IP_Cam]\n' >"$settings"
declare -A walls reqs singles
results=()

# once LABEL COMMAND...: a run; keeps its wall time and the requests it made.
once() {
  local label=$1 from t0 t1 rc=0 w
  shift
  sync
  from=$(wc -l <"$log")
  t0=$(date +%s.%N)
  "$@" >"$work/cmd.out" 2>"$work/cmd.err" || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" -eq 0 ] || { echo "catchup.sh: $label failed ($rc): $(tail -3 "$work/cmd.err")" >&2; exit 1; }
  w=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  walls[$label]+=" $w"
  reqs[$label]+=" $(tail -n +"$((from + 1))" "$log" | awk '$1 != "sent"' | wc -l)"
  singles[$label]+=" $(tail -n +"$((from + 1))" "$log" | awk '$1 != "sent" && $2 ~ /\/record000\/./' | wc -l)"
  echo "catchup.sh: $label: $w s, requests ${reqs[$label]##* }" >&2
}

# summary LABEL [ANCHOR]
summary() {
  local label=$1 anchor=${2:-} mw ratio=-
  mw=$(echo "${walls[$label]}" | median)
  [ -z "$anchor" ] || ratio=$(awk -v a="$mw" -v b="$(echo "${walls[$anchor]}" | median)" 'BEGIN { printf "%.2f", a / b }')
  results+=("| $label | $mw s | $ratio | $(echo "${reqs[$label]}" | median) | $(echo "${singles[$label]}" | median) |${walls[$label]} |")
}

# Every recording of the card's day is in FOLDER/DAY, byte for byte.
check_day() {
  diff -rq -x recdata.db -x '.*' "$1/$2/record000" "$3/$2" >/dev/null ||
    { echo "catchup.sh: the files saved in $3/$2 differ from the card" >&2; exit 1; }
}

# download_rounds CARD DAY N LABEL...: N rounds of the commands run_0, run_1... (one a label), each
# into an empty folder, in a rotating order; every run must save the whole day.
download_rounds() {
  local card=$1 day=$2 n=$3 i k
  shift 3
  local labels=("$@")
  for ((i = 0; i < n; i++)); do
    for ((k = 0; k < ${#labels[@]}; k++)); do
      local j=$(((i + k) % ${#labels[@]}))
      rm -rf "$work/out" && mkdir -p "$work/out/$day"
      once "${labels[$j]}" "run_$j"
      check_day "$card" "$day" "$work/out"
    done
  done
}

day_part() {
  local card=$work/card-day day=20261201
  make_day "$card" "$day" "$count"
  start_cam "$card" --latency "$latency"
  lists "$card" "$day" "$work/out"
  run_0() { "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/out" save "$day"; }
  run_1() { "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/out" "${four[@]}" save "$day"; }
  run_2() { curl -sS --fail -Z --parallel-max 4 -K "$work/curl.list"; }
  run_3() { wget -q -nc -P "$work/out/$day" -i "$work/wget.list"; }
  local l=("day $count: camsd-cli save, 1 connection" "day $count: camsd-cli save, 4 connections"
    "day $count: curl -Z --parallel-max 4 -K list" "day $count: wget -nc -i list")
  download_rounds "$card" "$day" "$runs" "${l[@]}"
  summary "${l[0]}" "${l[2]}"
  summary "${l[1]}" "${l[2]}"
  summary "${l[2]}"
  summary "${l[3]}" "${l[2]}"
}

resync_part() {
  local card=$work/card-day day=20261201 i k
  [ -d "$card/$day" ] || make_day "$card" "$day" "$count"
  start_cam "$card" --latency "$latency"
  # The complete folders: one saved by camsd-cli, one by wget.
  rm -rf "$work/synced" "$work/wsynced" && mkdir -p "$work/synced" "$work/wsynced/$day"
  lists "$card" "$day" "$work/wsynced"
  "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/synced" "${four[@]}" save "$day" >/dev/null 2>&1
  wget -q -nc -P "$work/wsynced/$day" -i "$work/wget.list"
  check_day "$card" "$day" "$work/synced"
  check_day "$card" "$day" "$work/wsynced"
  run_0() { "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/synced" sync; }
  run_1() { "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/synced" save "$day" --skip-existing; }
  run_2() { wget -q -nc -P "$work/wsynced/$day" -i "$work/wget.list"; }
  local l=("re-sync of the complete day: camsd-cli sync" "re-sync: camsd-cli save DAY --skip-existing"
    "re-sync: wget -nc -i list")
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < 3; k++)); do
      once "${l[$(((i + k) % 3))]}" "run_$(((i + k) % 3))"
    done
  done
  check_day "$card" "$day" "$work/synced"
  summary "${l[0]}"
  summary "${l[1]}"
  summary "${l[2]}"
}

quick_part() {
  local card=$work/card-quick day=20261202
  make_day "$card" "$day" "$quick"
  start_cam "$card" --latency "$latency"
  lists "$card" "$day" "$work/out"
  run_0() { "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/out" "${four[@]}" save "$day"; }
  run_1() { curl -sS --fail -Z --parallel-max 4 -K "$work/curl.list"; }
  local l=("$quick recordings: camsd-cli --connections 4 save DAY" "$quick recordings: curl -Z --parallel-max 4")
  download_rounds "$card" "$day" "$quick_runs" "${l[@]}"
  summary "${l[0]}" "${l[1]}"
  summary "${l[1]}"
}

echo "catchup.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), latency $latency ms" >&2
for part in "${parts[@]}"; do
  case $part in
  day) day_part ;;
  resync) resync_part ;;
  quick) quick_part ;;
  *) echo "catchup.sh: unknown part $part" >&2; exit 2 ;;
  esac
done

echo "| run | median wall time | ratio to anchor | requests (median) | of them for single recordings | wall times (s) |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${results[@]}"
