#!/usr/bin/env bash
# Load runs of camsd-cli against fakecam, each next to an anchor doing the same work:
#   small  one day of 5,000 recordings of 4-16 KiB          anchor: one curl fetching the same list
#   big    one day of two recordings of BIG each (sparse)    anchor: the same with curl
#   flat   one day of two recordings of 64 MiB, for the peak memory against the file size
#   leak   the small day, and a 50-recording day, under heaptrack: memory left at exit
#   clear  2,000 old day folders of 20 files each            anchors: find -exec rm -rf, find -delete
# Prints wall time (median of RUNS), its ratio to the anchor's, CPU time and peak resident memory of
# each, as a Markdown table.
#
# Usage: bench/load.sh [BUILD_DIR] [PART...]     (default: build, all parts)
# Environment: RUNS (5), BIG (2G); TMPDIR (/tmp) holds the cards and downloads, removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(small big flat leak clear)
runs=${RUNS:-5}
big=${BIG:-2G}
cli=$build/src/camsd-cli
fakecam=$build/tools/fakecam/fakecam
for tool in "$cli" "$fakecam" /usr/bin/time curl; do
  command -v "$tool" >/dev/null || { echo "load.sh: $tool is missing (build camsd-cli and fakecam; scripts/install)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/camsd-load.XXXXXX")
bench=load.sh
# shellcheck source=fakecam.sh
. "$root/bench/fakecam.sh"

# The downloads of the big part, twice the file size, must fit beside everything else.
need_kib=$(( $(numfmt --from=iec "$big") * 2 / 1024 + 1024 * 1024 ))
avail_kib=$(df --output=avail -k "$work" | tail -1)
if [[ " ${parts[*]} " == *" big "* ]] && [ "$avail_kib" -lt "$need_kib" ]; then
  echo "load.sh: $work has $((avail_kib / 1024)) MiB free, the big part needs $((need_kib / 1024)) MiB" >&2
  exit 2
fi

# A day of recordings named as the camera names them, one every 17 s from midnight.
# make_day CARD DAY COUNT SIZE ; SIZE "small" gives 4-16 KiB, spread evenly, else a sparse file.
make_day() {
  local dir=$1/$2/record000 count=$3 size=$4 yymmdd=${2:2:6} i s e pad name
  mkdir -p "$dir"
  pad=$(printf '%16384s' '')
  for ((i = 0; i < count; i++)); do
    s=$((i * 17)) e=$((i * 17 + 10))
    printf -v name 'P%s_%02d%02d%02d_%02d%02d%02d.avi' "$yymmdd" $((s / 3600)) $((s / 60 % 60)) $((s % 60)) \
      $((e / 3600)) $((e / 60 % 60)) $((e % 60))
    if [ "$size" = small ]; then
      printf '%s%s' "$name" "${pad:0:$((4096 + i * 7919 % 12289 - ${#name}))}" >"$dir/$name"
    else
      truncate -s "$size" "$dir/$name"
    fi
  done
}

# The curl anchor's list: the day's index, then every recording, over one connection.
curl_list() {
  local card=$1 day=$2 out=$3 f
  printf 'url = "http://127.0.0.1:%s/sd/%s/recdata.db"\noutput = "%s/recdata.db"\n' "$port" "$day" "$out/$day"
  for f in "$card/$day"/record000/*.avi; do
    printf 'url = "http://127.0.0.1:%s/sd/%s/record000/%s"\noutput = "%s/%s/%s"\n' \
      "$port" "$day" "${f##*/}" "$out" "$day" "${f##*/}"
  done
}

# once LABEL COMMAND...: one run after reset_out, checked by check_out; keeps its wall time, CPU time
# (user + system) and peak RSS.
# The parts alternate the order of the commands they compare, so that none always runs first.
declare -A walls rsss cpus
once() {
  local label=$1 w r u k
  shift
  reset_out
  sync # the writeback of the run before is not this run's to pay
  /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >"$work/cmd.out" 2>"$work/cmd.err" ||
    { echo "load.sh: $label failed: $(tail -3 "$work/cmd.err")" >&2; exit 1; }
  check_out
  read -r w r u k <"$work/time"
  walls[$label]+=" $w"
  rsss[$label]+=" $r"
  cpus[$label]+=" $(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')"
}

# summary LABEL [ANCHOR]: the medians, and the ratio of the median wall times to the anchor's.
results=()
summary() {
  local label=$1 anchor=${2:-} mw mr mc ratio=
  mw=$(echo "${walls[$label]}" | median)
  mr=$(echo "${rsss[$label]}" | median)
  mc=$(echo "${cpus[$label]}" | median)
  if [ -n "$anchor" ]; then
    ratio=$(awk -v a="$mw" -v b="$(echo "${walls[$anchor]}" | median)" 'BEGIN { printf "%.2f", a / b }')
  fi
  results+=("| $label | $mw s | ${ratio:--} | $mc s | $((mr / 1024)) MiB |${walls[$label]} |")
  echo "load.sh: $label: median $mw s, peak RSS $((mr / 1024)) MiB, ratio ${ratio:--} (runs:${walls[$label]})" >&2
}

settings=$work/camsd.ini
# The values come from the command line; the file only has to be a settings file.
printf '[IP_Cam]\n' >"$settings"

# Download parts: reset_out empties the download folder; check_out compares it with the card.
download_part() {
  local label=$1 card=$2 day=$3 i
  start_cam "$card"
  curl_list "$card" "$day" "$work/out" >"$work/curl.list"
  reset_out() { rm -rf "$work/out" && mkdir -p "$work/out/$day"; }
  check_out() {
    rm -f "$work/out/$day/recdata.db"
    diff -rq -x .camsd-saved "$card/$day/record000" "$work/out/$day" >/dev/null ||
      { echo "load.sh: $label: the saved files differ from the card" >&2; exit 1; }
  }
  local cli_run=("$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/out" save "$day")
  local curl_run=(curl -sS --fail -K "$work/curl.list")
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      once "$label: camsd-cli save" "${cli_run[@]}"
      once "$label: curl -K list" "${curl_run[@]}"
    else
      once "$label: curl -K list" "${curl_run[@]}"
      once "$label: camsd-cli save" "${cli_run[@]}"
    fi
  done
  summary "$label: camsd-cli save" "$label: curl -K list"
  summary "$label: curl -K list"
  stop_cam
  rm -rf "$work/out"
}

leaks=()
leak_part() {
  command -v heaptrack >/dev/null || { echo "load.sh: heaptrack is missing (scripts/install)" >&2; exit 2; }
  local card=$work/card-small n
  [ -d "$card/20261211" ] || make_day "$card" 20261211 5000 small
  make_day "$card" 20261212 50 small
  start_cam "$card"
  for day in 20261212 20261211; do
    rm -rf "$work/out" && mkdir -p "$work/out"
    heaptrack -o "$work/heap.$day" "$cli" --settings "$settings" --url "127.0.0.1:$port" --dir "$work/out" \
      save "$day" >"$work/heap.out" 2>&1
    n=$(find "$work/out/$day" -name '*.avi' | wc -l)
    heaptrack_print -f "$work"/heap.$day.* >"$work/heap.txt" 2>/dev/null
    leaks+=("| $n | $(sed -n 's/^peak heap memory consumption: //p' "$work/heap.txt") | $(
      sed -n 's/^total memory leaked: //p' "$work/heap.txt") | $(sed -n 's/^calls to allocation functions: //p' "$work/heap.txt") |")
    echo "load.sh: heaptrack, $n recordings: ${leaks[-1]}" >&2
  done
  stop_cam
  rm -rf "$work/out"
}

clear_part() {
  local template=$work/clear-template day name i
  mkdir -p "$template"
  # 2,000 consecutive days from 2015-01-01, all older than the days kept on 2026-01-01.
  for ((i = 0; i < 2000; i++)); do echo "2015-01-01 + $i days"; done | date -f - +%Y%m%d >"$work/days"
  while read -r day; do
    mkdir "$template/$day"
    for ((i = 0; i < 20; i++)); do
      printf -v name 'P%s_%02d0000_%02d1000.avi' "${day:2:6}" "$i" "$i"
      printf '%s %s' "$day" "$i" >"$template/$day/$name"
    done
  done <"$work/days"
  touch -d 2020-01-01 "$template"/*
  reset_out() { rm -rf "$work/out" && cp -a "$template" "$work/out"; }
  check_out() {
    [ -z "$(ls -A "$work/out" | grep -vx .camsd-lock)" ] || { echo "load.sh: clear: day folders left" >&2; exit 1; }
  }
  local clear_run=(env CAMSD_TODAY=20260101 "$cli" --settings "$settings" --dir "$work/out" clear --days 5)
  local rm_run=(find "$work/out" -mindepth 1 -maxdepth 1 -name '[0-9]*' -mtime +6 -exec rm -rf {} +)
  local delete_run=(find "$work/out" -mindepth 1 -delete)
  for ((i = 0; i < runs; i++)); do
    case $((i % 3)) in
    0) once "clear: camsd-cli clear" "${clear_run[@]}"
       once "clear: find -exec rm -rf" "${rm_run[@]}"
       once "clear: find -delete" "${delete_run[@]}" ;;
    1) once "clear: find -exec rm -rf" "${rm_run[@]}"
       once "clear: find -delete" "${delete_run[@]}"
       once "clear: camsd-cli clear" "${clear_run[@]}" ;;
    2) once "clear: find -delete" "${delete_run[@]}"
       once "clear: camsd-cli clear" "${clear_run[@]}"
       once "clear: find -exec rm -rf" "${rm_run[@]}" ;;
    esac
  done
  summary "clear: camsd-cli clear" "clear: find -exec rm -rf"
  summary "clear: find -exec rm -rf"
  summary "clear: find -delete" "clear: find -exec rm -rf"
  rm -rf "$work/out" "$template"
}

echo "load.sh: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg), $runs runs each, in $work" >&2
for part in "${parts[@]}"; do
  case $part in
  small)
    make_day "$work/card-small" 20261211 5000 small
    download_part "5,000 x 4-16 KiB" "$work/card-small" 20261211 ;;
  big)
    make_day "$work/card-big" 20261213 2 "$big"
    download_part "2 x $big" "$work/card-big" 20261213
    rm -rf "$work/card-big" ;;
  flat)
    make_day "$work/card-flat" 20261214 2 64M
    download_part "2 x 64M" "$work/card-flat" 20261214
    rm -rf "$work/card-flat" ;;
  leak) leak_part ;;
  clear) clear_part ;;
  *) echo "load.sh: unknown part $part" >&2; exit 2 ;;
  esac
done

echo "| run | median wall time | ratio to anchor | CPU time (median) | peak RSS (median) | wall times (s) |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${results[@]}"
if [ ${#leaks[@]} -gt 0 ]; then
  echo
  echo "| recordings saved under heaptrack | peak heap | left allocated at exit | allocation calls |"
  echo "|---|---|---|---|"
  printf '%s\n' "${leaks[@]}"
fi
