#!/usr/bin/env bash
# `make clean` in a copy of the tree's Makefile: the build folders go, the user's settings and
# alarm sound beside the programs (build/bin, build-windows/bin) stay with their bytes, a link
# among them stays a link, and a tree without them gets no build/ back.
set -euo pipefail
makefile="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp "$makefile" "$tree/Makefile"
cd "$tree"
status=0
fail() { echo "$*"; status=1; }

mkdir -p build/bin build/tests build-asan build-windows/bin build-tsan
printf '[\xc9\xe8\xd6\xc3]\r\n\xb5\xda\xd2\xbb\xb4\xce\xc6\xf4\xb6\xaf=1\r\n' > "build/bin/Vorlane时辰提醒.ini"
head -c 54010 /dev/urandom > build/bin/报警.wav
printf 'x' > build/bin/vorlane-shichen
printf 'y' > build/tests/CMakeCache.txt
ln -s /nowhere build-windows/bin/报警.wav
cp "build/bin/Vorlane时辰提醒.ini" "$tree/settings.copy"
cp build/bin/报警.wav "$tree/alarm.copy"

make --no-print-directory clean >/dev/null

cmp -s "build/bin/Vorlane时辰提醒.ini" "$tree/settings.copy" || fail "the settings were not kept"
cmp -s build/bin/报警.wav "$tree/alarm.copy" || fail "the alarm sound was not kept"
[ "$(readlink build-windows/bin/报警.wav 2>/dev/null)" = /nowhere ] ||
  fail "the link beside the Windows program was not kept as it was"
[ ! -e build/bin/vorlane-shichen ] && [ ! -e build/tests ] || fail "the build was not removed"
[ ! -e build-asan ] && [ ! -e build-tsan ] || fail "the sanitizer builds were not removed"
[ "$(ls build/bin | wc -l)" = 2 ] || fail "build/bin holds more than the kept files: $(ls build/bin)"

# Nothing to keep: nothing comes back.
make --no-print-directory clean >/dev/null
rm -rf build build-windows
mkdir -p build/bin && printf 'x' > build/bin/vorlane-shichen
make --no-print-directory clean >/dev/null
[ ! -e build ] || fail "build/ came back without anything to keep"
[ "$status" = 0 ] && echo "make clean removes the builds and keeps the user's settings"
exit "$status"
