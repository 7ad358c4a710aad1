#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it holds and what it asks for:
# the program, its menu entry, AppStream data and icons, and the packages it needs at run time
# (those it links to and those it loads or uses only while running).
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb="$(ls "$out"/vorlane-shichen_*.deb)"
contents="$(dpkg-deb -c "$deb")"
depends="$(dpkg-deb -f "$deb" Depends)"
status=0
for file in ./usr/bin/vorlane-shichen \
            ./usr/share/applications/org.vorlane.Shichen.desktop \
            ./usr/share/metainfo/org.vorlane.Shichen.metainfo.xml \
            ./usr/share/icons/hicolor/16x16/apps/org.vorlane.Shichen.png \
            ./usr/share/icons/hicolor/256x256/apps/org.vorlane.Shichen.png; do
  grep -q " $file\$" <<<"$contents" || { echo "missing in the package: $file"; status=1; }
done
for package in libqt6widgets6 libpng16-16 libfontconfig1 libsdl2-mixer-2.0-0 libflac12 \
               fonts-wqy-microhei timgm6mb-soundfont qt6-qpa-plugins; do
  grep -q "\b$package\b" <<<"$depends" || { echo "not among the dependencies: $package"; status=1; }
done
[ "$status" = 0 ] && echo "package $(basename "$deb") holds the program and names its dependencies"
exit "$status"
