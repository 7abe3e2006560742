# Sourced by the bench scripts: one fakecam at a time on 127.0.0.1, the median of figures, and the
# clean-up at exit (fakecam stopped, $work removed). Needs $fakecam (the binary), $work (the
# script's temporary folder) and $bench (its name, for messages). The request log is $log;
# start_cam sets $port.

cam_pid=
log=$work/requests.log

stop_cam() {
  [ -z "$cam_pid" ] && return 0
  kill "$cam_pid" 2>/dev/null || true
  wait "$cam_pid" 2>/dev/null || true
  cam_pid=
}

cleanup() {
  stop_cam
  rm -rf "$work"
}
trap cleanup EXIT

# start_cam CARD [OPTION...]: fakecam on CARD with the options, after stopping the one before.
start_cam() {
  stop_cam
  : >"$work/fakecam.out"
  : >"$log"
  "$fakecam" --root "$1" --port 0 --log "$log" "${@:2}" >>"$work/fakecam.out" 2>&1 &
  cam_pid=$!
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/fakecam.out")
    [ -n "$port" ] && return 0
    kill -0 "$cam_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$bench: fakecam did not start: $(cat "$work/fakecam.out")" >&2
  exit 1
}

median() { tr -s ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
