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
# The help is in the window's language: the first of the user's languages that camsd speaks,
# English counting as one of them.
speaks() { # the language the help must be in, then the environment it runs in
  local want="$1"
  shift
  local out
  out="$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= \
    "$@" "$camsd" --help 2>&1)"
  case $want in
    German) [[ $out == *"Speichert die Aufnahmen der SD-Karte einer Netzwerkkamera."* ]] ;;
    English) [[ $out == *"Saves the recordings of a network camera's SD card."* ]] ;;
  esac || { echo "FAIL: camsd --help under $* is not in $want:"; echo "$out"; failed=1; }
}
speaks German LANG=de_DE.UTF-8
speaks German LC_MESSAGES=de_AT.UTF-8 LANG=C.UTF-8
speaks German LANGUAGE=fr:de LANG=fr_FR.UTF-8
speaks English LANG=C.UTF-8
speaks English LANG=fr_FR.UTF-8
speaks English LC_ALL=C.UTF-8 LANG=de_DE.UTF-8
speaks English LANGUAGE=en:de LANG=de_DE.UTF-8
speaks English LANGUAGE=en_GB:de LANG=de_DE.UTF-8
exit "$failed"
