#!/usr/bin/env bash
# Builds the Debian packages from a build tree and checks them: what the program's package holds
# and asks for (the packages it links to and those it loads or uses only while running), a
# stripped program whose debugging information is in the -dbg package under its build id, and
# Debian's own checker, lintian, with no error or warning. Then the same for `cmake --install`:
# a stripped program, and its debugging information on request.
set -euo pipefail
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb="$(ls "$out"/vorlane-shichen_*.deb)"
dbg="$(ls "$out"/vorlane-shichen-dbg_*.deb 2>/dev/null)" ||
  { echo "no package with the debugging information (vorlane-shichen-dbg) was made"; exit 1; }
contents="$(dpkg-deb -c "$deb")"
depends="$(dpkg-deb -f "$deb" Depends)"
status=0
fail() { echo "$*"; status=1; }
for file in ./usr/bin/vorlane-shichen \
            ./usr/share/applications/org.vorlane.Shichen.desktop \
            ./usr/share/metainfo/org.vorlane.Shichen.metainfo.xml \
            ./usr/share/icons/hicolor/16x16/apps/org.vorlane.Shichen.png \
            ./usr/share/icons/hicolor/256x256/apps/org.vorlane.Shichen.png \
            ./usr/share/man/man1/vorlane-shichen.1.gz \
            ./usr/share/doc/vorlane-shichen/copyright \
            ./usr/share/doc/vorlane-shichen/changelog.gz; do
  grep -q " $file\$" <<<"$contents" || fail "missing in the package: $file"
done
for package in libqt6widgets6 libpng16-16 libfontconfig1 libsdl2-mixer-2.0-0 libflac12 \
               fonts-wqy-microhei timgm6mb-soundfont qt6-qpa-plugins; do
  grep -q "\b$package\b" <<<"$depends" || fail "not among the dependencies: $package"
done

# The build id of a program; fails when it has none.
build_id() { readelf -n "$1" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p' | grep .; }
has_debug_info() { readelf -S "$1" | grep -q '\.debug_info'; }

# Stripped, with its debugging information under its build id in the -dbg package.
dpkg-deb -x "$deb" "$out/program"
dpkg-deb -x "$dbg" "$out/debug"
program="$out/program/usr/bin/vorlane-shichen"
! has_debug_info "$program" || fail "the packaged program carries its debugging information"
id="$(build_id "$program")" || fail "the packaged program has no build id"
debug_file="$out/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
if [ -f "$debug_file" ] && has_debug_info "$debug_file"; then
  [ "$(build_id "$debug_file")" = "$id" ] || fail "the debugging information is another build's"
else
  fail "no debugging information for build id $id in $(basename "$dbg")"
fi
[ "$(dpkg-deb -f "$dbg" Depends)" = "vorlane-shichen (= $(dpkg-deb -f "$deb" Version))" ] ||
  fail "the -dbg package is not tied to the program's version"

# Debian's checker: no error, no warning (its informational notes are explained in
# docs/HACKING.md).
if ! report="$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" "$dbg" 2>&1)"; then
  fail "lintian found errors or warnings:"
  grep -v "^running with root privileges" <<<"$report"
fi

# `cmake --install`: stripped; the debugging information only on request, under the build id.
cmake --install "$build" --prefix "$out/prefix" >/dev/null
installed="$out/prefix/bin/vorlane-shichen"
! has_debug_info "$installed" || fail "cmake --install left the debugging information in"
[ ! -e "$out/prefix/lib/debug" ] || fail "cmake --install wrote debugging information unasked"
cmake --install "$build" --prefix "$out/prefix" --component debug >/dev/null
id="$(build_id "$installed")" || fail "the installed program has no build id"
debug_file="$out/prefix/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
[ -f "$debug_file" ] && has_debug_info "$debug_file" ||
  fail "cmake --install --component debug wrote no debugging information for build id $id"

[ "$status" = 0 ] && echo "packages $(basename "$deb") and $(basename "$dbg") hold the program" \
  "stripped and its debugging information, name its dependencies, and pass lintian"
exit "$status"
