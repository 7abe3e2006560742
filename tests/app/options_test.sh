#!/usr/bin/env bash
# camsd's options are read before the window needs a display: --help, --version and a wrong
# option answer on a text console and over ssh, with no display and no offscreen platform.
set -u
camsd="$1"
failed=0
check() { # expected status, what it must print, arguments...
  local want="$1" text="$2"
  shift 2
  local out status
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$camsd" "$@" 2>&1)"
  status=$?
  if [ "$status" -ne "$want" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAIL: camsd $* ended with $status (not $want), printing:"
    echo "$out"
    failed=1
  fi
}
check 0 "camsd 0" --version
check 0 "camsd 0" -v
check 0 "--home <DIR>" --help
check 0 "--home <DIR>" -h
check 2 "camsd: Unknown option 'bogus'. (see camsd --help)" --bogus
check 2 "camsd: Missing value after '--home'. (see camsd --help)" --home
check 2 "camsd: Unexpected argument 'extra'. (see camsd --help)" extra
exit "$failed"
