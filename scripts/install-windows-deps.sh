#!/usr/bin/env bash
# Installs what the Windows program's cross-build, its packages and its tests under Wine need:
# the mingw-w64 cross compiler and its zlib, NSIS and Python (the installer and the zip), 32-bit Wine,
# GoogleTest's sources (built with the cross compiler) and the zh_CN.UTF-8 locale, without which Wine's ANSI code page is not 936 and every GBK text is
# garbled. Quick when everything is present.
#
# Recommends stay out: with them, wine32:i386 pulls in i386 libraries whose installation removes
# libsdl2-mixer-dev and other packages the Linux build needs. Afterwards the installed packages
# are compared with those before, so a removal is noticed here and not by a later build.
set -euo pipefail

# The 64-bit compiler and Wine's 64-bit loader test the program where 32-bit code cannot run
# (scripts/windows-tests.sh).
packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine32:i386 wine64 fonts-wine locales
  googletest xvfb openbox x11-utils wmctrl nsis python3)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

everything_installed() {
  dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' | awk '/ install ok installed$/ {print $1}' | sort
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing for the Windows build: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  before="$(everything_installed)"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
  for p in "${packages[@]}"; do
    installed "$p" || { echo "install-windows-deps: $p is still missing" >&2; exit 1; }
  done
  # Nothing may have gone, least of all what the Linux build needs.
  removed="$(comm -23 <(echo "$before") <(everything_installed))"
  if [ -n "$removed" ]; then
    echo "install-windows-deps: installing removed these packages:" $removed >&2
    exit 1
  fi
fi

# The posix-thread compilers: the win32 thread model of GCC 12 has no std::thread.
for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix i686-w64-mingw32-windres \
  x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "install-windows-deps: $tool not found" >&2; exit 1; }
done

if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "Generating the locale zh_CN.UTF-8"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
