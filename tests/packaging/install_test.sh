#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks that a desktop gets everything it needs,
# and that the desktop entry, the metainfo and the units pass their validators.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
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
         lib/systemd/user/camsd-sync@.service lib/systemd/user/camsd-sync@.timer \
         lib/systemd/user/camsd-sync-all.service lib/systemd/user/camsd-sync-all.timer \
         lib/systemd/user/camsd-failed@.service \
         share/doc/camsd/README.md share/doc/camsd/docs/unattended.md share/doc/camsd/docs/window.png \
         share/doc/camsd/copyright share/doc/camsd/docs/user-guide.md \
         share/doc/camsd/docs/user-guide.de.md; do
  if [ ! -s "$usr/$f" ]; then
    echo "missing: /usr/$f"
    status=1
  fi
done
for f in bin/camsd bin/camsd-cli; do
  [ -x "$usr/$f" ] || { echo "not executable: /usr/$f"; status=1; }
done

# Every page and picture the installed documents link to is installed too.
doc="$usr/share/doc/camsd"
while IFS= read -r page; do
  # Code blocks are not links, though a lambda's "](const T& x)" reads like one.
  for link in $(awk '/^```/ { code = !code; next } !code' "$page" | grep -o '\]([^)#]*' | sed 's/^](//' |
                grep -v '^[a-z]*:'); do
    [ -e "$(dirname "$page")/$link" ] || { echo "${page#"$usr"} links to $link, which is not installed"; status=1; }
  done
done < <(find "$doc" -name '*.md')
# The copyright file is in Debian's machine-readable format: a header, then paragraphs that each
# name files with their copyright and licence, and a text for every licence named.
copyright="$doc/copyright"
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  { echo "copyright: not in the machine-readable format"; status=1; }
if ! awk -v RS= '
    /(^|\n)Files:/ { if ($0 !~ /\nCopyright:/ || $0 !~ /\nLicense:/) bad = 1
                      match($0, /\nLicense: *[^\n]*/); named[substr($0, RSTART + 10, RLENGTH - 10)] = 1; next }
    /^License:/ { split($0, l, "\n"); sub(/^License: */, "", l[1]); if (l[2] == "") bad = 1; texts[l[1]] = 1 }
    END { for (n in named) if (!(n in texts)) bad = 1; exit bad }' "$copyright"; then
  echo "copyright: a Files paragraph lacks Copyright or License, or a licence has no text"
  status=1
fi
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
sed "s|^ExecStart=camsd-cli|ExecStart=$usr/bin/camsd-cli|" "$usr/lib/systemd/user/camsd-sync-all.service" \
  >"$units/camsd-sync-all.service"
cp "$usr/lib/systemd/user/camsd-sync@.timer" "$units/camsd-sync@garden.timer"
cp "$usr/lib/systemd/user/camsd-sync-all.timer" "$usr/lib/systemd/user/camsd-failed@.service" "$units/"
cp "$usr/lib/systemd/user/camsd-failed@.service" "$units/camsd-failed@camsd-sync@garden.service"
MANPATH="$usr/share/man" systemd-analyze verify "$units/camsd-sync@garden.timer" "$units/camsd-sync@garden.service" \
  "$units/camsd-sync-all.timer" "$units/camsd-sync-all.service" "$units/camsd-failed@camsd-sync@garden.service" ||
  status=1
bash -n "$usr/share/bash-completion/completions/camsd-cli" || status=1
# Run from the installed place (as root in CI, where /usr/bin takes files): settings come from
# XDG_CONFIG_HOME and nothing lands beside the programs. The settings point at a closed port on
# 127.0.0.1, never at a camera.
home="$root/home"
mkdir -p "$home/config/camsd"
printf '[IP_Cam]\nURL=127.0.0.1:1\nUserName=op\nDirectory=%s\n' "$home/videos" >"$home/config/camsd/camsd.ini"
mkdir -p "$home/videos"
bin_before=$(ls -A "$usr/bin")
cli_err=$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" \
  "$usr/bin/camsd-cli" days 2>&1 >/dev/null || true)
case $cli_err in
  *127.0.0.1:1*) ;;
  *) echo "camsd-cli did not read \$XDG_CONFIG_HOME/camsd/camsd.ini: $cli_err"; status=1 ;;
esac
# The window writes its credit page as it starts: it must appear in the cache folder, and be the
# user guide in the window's language, not the developers' README with its build steps.
mkdir -p "$root/run" && chmod 700 "$root/run"
credit_page() { # LANG HOME: the credit page the installed window writes under that language
  mkdir -p "$2/config" "$2/cache" "$2/state"
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" HOME="$2" XDG_CONFIG_HOME="$2/config" \
    XDG_CACHE_HOME="$2/cache" XDG_STATE_HOME="$2/state" XDG_RUNTIME_DIR="$root/run" \
    QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    "$usr/bin/camsd" >/dev/null 2>&1 &
  local window=$!
  for _ in $(seq 600); do
    [ -s "$2/cache/camsd/readme.html" ] && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
  done
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  [ -s "$2/cache/camsd/readme.html" ] ||
    { echo "the window under LANG=$1 wrote no credit page into \$XDG_CACHE_HOME/camsd/"; status=1; }
}
credit_page C.UTF-8 "$home"
grep -q 'camsd user guide' "$home/cache/camsd/readme.html" 2>/dev/null ||
  { echo "the credit page is not the installed user guide"; status=1; }
credit_page de_DE.UTF-8 "$root/home-de"
grep -q 'camsd-Benutzerhandbuch' "$root/home-de/cache/camsd/readme.html" 2>/dev/null ||
  { echo "under LANG=de_DE.UTF-8 the credit page is not the installed German user guide"; status=1; }
[ "$(ls -A "$usr/bin")" = "$bin_before" ] || { echo "new files beside the programs: $(ls -A "$usr/bin")"; status=1; }
[ -e "$home/config/camsd" ] && [ ! -e "$home/.local/share/camsd" ] || { echo "files in the old per-user place"; status=1; }

# Two Debian packages: camsd-cli alone for a headless host or a container (its program, page,
# completion and units, no Qt Widgets, WebEngine or desktop files), and the window, which brings
# camsd-cli and holds the same documents as the installation. No file is in both: dpkg would
# refuse the second.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  (cd "$root" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/deb" >/dev/null) ||
    { echo "cpack could not build the .deb"; status=1; }
  deb=$(find "$root/deb" -maxdepth 1 -name 'camsd_*.deb' | head -n1)
  cli_deb=$(find "$root/deb" -maxdepth 1 -name 'camsd-cli_*.deb' | head -n1)
  if [ -n "$deb" ] && [ -n "$cli_deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    cli_contents=$(dpkg-deb -c "$cli_deb")
    for f in copyright docs/user-guide.md docs/user-guide.de.md README.md; do
      grep -q " \./usr/share/doc/camsd/$f\$" <<<"$contents" || { echo "the .deb lacks /usr/share/doc/camsd/$f"; status=1; }
    done
    for f in bin/camsd-cli share/man/man1/camsd-cli.1.gz share/bash-completion/completions/camsd-cli \
             lib/systemd/user/camsd-sync@.service lib/systemd/user/camsd-sync-all.timer \
             lib/systemd/user/camsd-failed@.service share/doc/camsd-cli/copyright; do
      grep -q " \./usr/$f\$" <<<"$cli_contents" || { echo "camsd-cli's .deb lacks /usr/$f"; status=1; }
    done
    for f in 'bin/camsd$' share/applications/ 'share/man/man1/camsd\.1\.gz$' share/icons/; do
      grep -q " \./usr/$f" <<<"$cli_contents" && { echo "camsd-cli's .deb holds the window's /usr/$f"; status=1; }
    done
    both=$(comm -12 <(awk '$6 !~ /\/$/ { print $6 }' <<<"$contents" | sort) \
                    <(awk '$6 !~ /\/$/ { print $6 }' <<<"$cli_contents" | sort))
    [ -z "$both" ] || { echo "files in both packages: $both"; status=1; }
    cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
    if grep -Eo 'libqt6(gui|widgets|webengine[a-z]*|opengl)6|libx[a-z0-9-]*|libgl[a-z0-9]*' <<<"$cli_depends"; then
      echo "camsd-cli depends on the desktop's libraries above: $cli_depends"
      status=1
    fi
    version=$(dpkg-deb -f "$deb" Version)
    grep -q "camsd-cli (= $version)" <<<"$(dpkg-deb -f "$deb" Depends)" ||
      { echo "the window's package does not depend on camsd-cli $version"; status=1; }
    recommends=$(dpkg-deb -f "$cli_deb" Recommends)
    for p in bash-completion libnotify-bin; do
      grep -qw "$p" <<<"$recommends" || { echo "camsd-cli's .deb does not recommend $p: $recommends"; status=1; }
    done
  else
    echo "cpack did not make both packages: $(ls "$root/deb")"
    status=1
  fi
fi

[ $status -eq 0 ] && echo "install: all files present and valid"
exit $status
