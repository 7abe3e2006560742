#!/usr/bin/env bash
# Builds the camsd-cli image with scripts/container and runs it as a NAS or a CronJob would,
# against fakecam on the host's loopback, with /config (laid out as a Kubernetes ConfigMap
# mounts it: links into a hidden ..data folder), /data and the password's secret file mounted:
# the first run saves the card byte for byte with status 0 and metrics, the second saves nothing
# again, and with the camera off the run ends with status 3 and the metrics keep the last success.
#   container_test.sh BUILD_DIR FAKECAM
# Exit 77 (skipped) when podman or mmdebstrap is missing or podman cannot start a container here.
set -euo pipefail
build=$(cd "$1" && pwd)
fakecam=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

for tool in podman mmdebstrap; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install adds it)"; exit 77; }
done
# The options podman needs here, found by starting a container from the base image.
if ! run_options=$(bash "$root/scripts/container" --podman-options); then
  echo "SKIP: podman cannot start a container on this host (see above)"
  exit 77
fi
options=()
[ -z "$run_options" ] || mapfile -t options <<<"$run_options"

work=$(mktemp -d)
image=localhost/camsd-cli-test:$$
fakecam_pid=
stop_camera() {
  if [ -n "$fakecam_pid" ]; then
    kill "$fakecam_pid" 2>/dev/null || true
    wait "$fakecam_pid" 2>/dev/null || true
    fakecam_pid=
  fi
}
cleanup() {
  stop_camera
  podman rmi --force "$image" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

built=$(CAMSD_IMAGE=$image bash "$root/scripts/container" "$build" 2>"$work/build.err") ||
  fail "scripts/container: $(tail -5 "$work/build.err")"
[ "$(tail -n1 <<<"$built")" = "$image" ] || fail "the last line of scripts/container is not the image: $built"
# The image is camsd-cli's, not the desktop's.
packages=$(podman run --rm --network host "${options[@]}" --entrypoint dpkg-query "$image" -W -f '${Package}\n')
grep -qx camsd-cli <<<"$packages" || fail "camsd-cli is not installed in the image"
if grep -E '^(camsd|libqt6(gui|widgets|webengine[a-z]*)6|xserver-.*|xwayland)$' <<<"$packages"; then
  fail "the image holds the desktop's packages above"
fi

# The card: two days of recordings, each starting with its name so that a mix-up shows.
card=$work/card
for day in 20261130 20261201; do
  mkdir -p "$card/$day/record000"
  for start in 080000 081000 082000; do
    name=P${day:2:6}_${start}_${start:0:3}959.avi
    { printf '%s' "$name"; head -c 300000 /dev/urandom; } >"$card/$day/record000/$name"
  done
done
password='pass word#1'
"$fakecam" --root "$card" --port 0 --user op --password "$password" >"$work/fakecam.out" 2>&1 &
fakecam_pid=$!
port=
for _ in $(seq 200); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/fakecam.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || fail "fakecam did not start: $(cat "$work/fakecam.out")"

# /config as a ConfigMap is mounted; the password only in the secret's file.
stamp=..2026_12_01_00_00_00.000000001
mkdir -p "$work/config/$stamp"
printf '[IP_Cam]\r\nURL=127.0.0.1:%s\r\nUserName=op\r\nDirectory=/data/garden\r\n' "$port" >"$work/config/$stamp/garden.ini"
ln -s "$stamp" "$work/config/..data"
ln -s ..data/garden.ini "$work/config/garden.ini"
printf '%s\n' "$password" >"$work/password"
mkdir -p "$work/data/garden"
chown -R 10001:10001 "$work/data" "$work/password"
chmod 400 "$work/password"

# run [ENV=VALUE...] -- [COMMAND...]: the image as a NAS or a CronJob runs it; its status in $rc.
run() {
  local -a env=()
  while [ "$1" != -- ]; do env+=(--env "$1"); shift; done
  shift
  rc=0
  podman run --rm --network host "${options[@]}" "${env[@]}" \
    -v "$work/config:/config:ro" -v "$work/data:/data" -v "$work/password:/run/secrets/camsd-password:ro" \
    "$image" "$@" >"$work/out" 2>"$work/err" || rc=$?
}
metric() { sed -n "s/^$1{camera=\"garden\"} //p" "$work/data/camsd.prom"; }

run CAMSD_PASSWORD_FILE=/run/secrets/camsd-password --
[ "$rc" -eq 0 ] || fail "the first run ended with status $rc: $(cat "$work/err")"
for day in 20261130 20261201; do
  diff -r -x recdata.db -x '.*' "$card/$day/record000" "$work/data/garden/$day" ||
    fail "the saved day $day differs from the card"
done
[ "$(stat -c %u "$work/data/garden/20261201/P261201_080000_080959.avi")" = 10001 ] ||
  fail "the recordings were not saved by the image's unprivileged account"
grep -q '^garden: ' "$work/out" || fail "the run's lines do not name the camera: $(cat "$work/out")"
[ "$(metric camsd_files_saved)" = 6 ] || fail "metrics: files saved is not 6: $(cat "$work/data/camsd.prom")"
[ "$(metric camsd_files_failed)" = 0 ] || fail "metrics: files failed is not 0"
first_success=$(metric camsd_last_success_timestamp_seconds)
[ -n "$first_success" ] || fail "metrics: no last success after a whole run"
before=$(find "$work/data/garden" -type f ! -name '.*' -printf '%p %i %s %T@\n' | sort)
# Another command runs too, without the metrics that belong to save and sync.
run CAMSD_PASSWORD_FILE=/run/secrets/camsd-password -- --parallel 2 days
[ "$rc" -eq 0 ] && grep -q 20261130 "$work/out" || fail "days ended with status $rc: $(cat "$work/out" "$work/err")"

run CAMSD_PASSWORD_FILE=/run/secrets/camsd-password -- sync
[ "$rc" -eq 0 ] || fail "the second run ended with status $rc: $(cat "$work/err")"
[ "$(find "$work/data/garden" -type f ! -name '.*' -printf '%p %i %s %T@\n' | sort)" = "$before" ] ||
  fail "the second run wrote recordings again"
[ "$(metric camsd_files_saved)" = 0 ] || fail "metrics: the second run saved $(metric camsd_files_saved) files"
success=$(metric camsd_last_success_timestamp_seconds)

# The camera off: a later second than the last success, so that the metrics can tell them apart.
stop_camera
for _ in $(seq 100); do
  [ "$(date +%s)" -gt "$success" ] && break
  sleep 0.05
done
run CAMSD_PASSWORD_FILE=/run/secrets/camsd-password -- sync
[ "$rc" -eq 3 ] || fail "with the camera off the run ended with status $rc, not 3: $(cat "$work/err")"
[ "$(metric camsd_last_success_timestamp_seconds)" = "$success" ] || fail "metrics: the last success moved"
[ "$(metric camsd_last_run_timestamp_seconds)" -gt "$success" ] ||
  fail "metrics: the failed run is not later than the last success: $(cat "$work/data/camsd.prom")"

# A password in the environment is refused, not ignored: it would show to every process.
run CAMSD_PASSWORD=secret -- days
[ "$rc" -eq 2 ] && grep -q CAMSD_PASSWORD_FILE "$work/err" ||
  fail "a password in the environment gave status $rc: $(cat "$work/err")"

echo "container: saved byte for byte, idle second run, camera off with status 3, metrics as expected"
