#!/usr/bin/env bash
# The desktop's keyring for real: a private session bus with a Secret Service of its own
# (gnome-keyring-daemon, its login keyring made and unlocked at start) in a fresh home, never the
# keyring of the desktop the tests run on. Runs the tests that wait for such a session.
# Usage: realkeyring_test.sh TEST_PROGRAM...; 77 (skipped) when the tools are missing.
set -euo pipefail

for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
# The daemon makes its login keyring only in a folder that is there.
mkdir -p "$home/data/keyrings"
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
export XDG_CACHE_HOME=$home/cache
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_KEYRING_CONTROL

# dbus-run-session ends the bus, and with it the keyring daemon it started, when the tests end.
exec dbus-run-session -- bash -c '
  set -euo pipefail
  printf %s camsd-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  status=0
  for program in "$@"; do
    CAMSD_PRIVATE_KEYRING=1 "$program" --gtest_filter="*Private*" || status=1
  done
  exit $status
' realkeyring "$@"
