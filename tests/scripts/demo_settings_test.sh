#!/usr/bin/env bash
# scripts/demo-settings, the settings step of `scripts/run --demo`: it owns the address and the
# login, sets the download folder only when none is named, and keeps everything else.
set -euo pipefail
step="$(dirname "$0")/../../scripts/demo-settings"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
expect() { # FILE LINE: the file holds the line exactly once
  local n
  n=$(grep -cxF -- "$2" "$1" || true)
  if [ "$n" != 1 ]; then
    echo "FAIL: $(basename "$1") holds \"$2\" $n times:"
    sed 's/^/  | /' "$1"
    status=1
  fi
}

# A user's settings from an earlier demo: their keys, their folder, an old port.
cat >"$dir/user.ini" <<'INI'
[IP_Cam]
url=127.0.0.1:40000
Clear=3
Directory=/home/me/camera/
AutoSave=1
username=someone
[Window]
Width=700
INI
bash "$step" "$dir/user.ini" 127.0.0.1:41234 "$dir/downloads/"
expect "$dir/user.ini" "URL=127.0.0.1:41234"
expect "$dir/user.ini" "UserName=admin"
expect "$dir/user.ini" "Version=admin"
expect "$dir/user.ini" "Clear=3"
expect "$dir/user.ini" "AutoSave=1"
expect "$dir/user.ini" "Directory=/home/me/camera/"
expect "$dir/user.ini" "Width=700"
grep -qi '^url=127.0.0.1:40000' "$dir/user.ini" && { echo "FAIL: the old address stayed"; status=1; }
# The new keys belong to the camera's section, not to the one after it.
[ "$(sed -n '/^\[Window\]/,$p' "$dir/user.ini" | grep -c '=')" = 1 ] || { echo "FAIL: keys in [Window]"; status=1; }

# A first start: no file yet.
bash "$step" "$dir/new.ini" 127.0.0.1:41234 "$dir/downloads/"
expect "$dir/new.ini" "[IP_Cam]"
expect "$dir/new.ini" "URL=127.0.0.1:41234"
expect "$dir/new.ini" "Directory=$dir/downloads/"
# It holds the password: owner-only, whatever the umask.
[ "$(stat -c %a "$dir/new.ini")" = 600 ] || { echo "FAIL: mode $(stat -c %a "$dir/new.ini")"; status=1; }

# Run twice: nothing doubles.
bash "$step" "$dir/user.ini" 127.0.0.1:41235 "$dir/downloads/"
expect "$dir/user.ini" "URL=127.0.0.1:41235"
expect "$dir/user.ini" "UserName=admin"

# scripts/run leaves the umask alone and uses this step.
run="$(dirname "$0")/../../scripts/run"
grep -q '^[^#]*umask' "$run" && { echo "FAIL: scripts/run sets a umask"; status=1; }
grep -q 'scripts/demo-settings' "$run" || { echo "FAIL: scripts/run does not use scripts/demo-settings"; status=1; }
[ $status -eq 0 ] && echo "demo settings: ok"
exit $status
