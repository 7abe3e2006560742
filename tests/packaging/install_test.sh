#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks that a desktop gets everything it needs,
# and that the desktop entry, the metainfo and the units pass their validators.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"

status=0
for f in bin/camsd bin/camsd-cli \
         share/applications/org.example.camsd.desktop \
         share/metainfo/org.example.camsd.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.example.camsd.svg \
         share/icons/hicolor/48x48/apps/org.example.camsd.png \
         share/icons/hicolor/256x256/apps/org.example.camsd.png \
         share/man/man1/camsd.1.gz share/man/man1/camsd-cli.1.gz \
         share/bash-completion/completions/camsd-cli \
         lib/systemd/user/camsd-sync@.service lib/systemd/user/camsd-sync@.timer; do
  if [ ! -s "$usr/$f" ]; then
    echo "missing: /usr/$f"
    status=1
  fi
done
for f in bin/camsd bin/camsd-cli; do
  [ -x "$usr/$f" ] || { echo "not executable: /usr/$f"; status=1; }
done

desktop-file-validate "$usr/share/applications/org.example.camsd.desktop" || status=1
appstreamcli validate --no-net "$usr/share/metainfo/org.example.camsd.metainfo.xml" || status=1
# The man pages are well-formed roff.
for page in camsd camsd-cli; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l -Tutf8 "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; status=1; }
done
# The service runs the installed camsd-cli with the instance's settings file.
grep -qx 'ExecStart=camsd-cli --settings %h/.config/camsd/%i.ini sync' \
  "$usr/lib/systemd/user/camsd-sync@.service" || { echo "camsd-sync@.service: unexpected ExecStart"; status=1; }
# The units pass systemd's checks as an instance, with camsd-cli at its place in the scratch tree.
units="$root/units"
mkdir "$units"
sed "s|^ExecStart=camsd-cli|ExecStart=$usr/bin/camsd-cli|" "$usr/lib/systemd/user/camsd-sync@.service" \
  >"$units/camsd-sync@garden.service"
cp "$usr/lib/systemd/user/camsd-sync@.timer" "$units/camsd-sync@garden.timer"
MANPATH="$usr/share/man" systemd-analyze verify "$units/camsd-sync@garden.timer" "$units/camsd-sync@garden.service" || status=1
bash -n "$usr/share/bash-completion/completions/camsd-cli" || status=1
[ $status -eq 0 ] && echo "install: all files present and valid"
exit $status
