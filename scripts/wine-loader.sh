# Sourced: choose_wine_loader <program.exe> sets wine (the loader to run it with), WINEARCH and,
# for a 64-bit program, WINELOADER. A 32-bit program runs under `wine` (32-bit Wine) in a win32
# prefix, as users' Windows runs it; a 64-bit one (the windows64 preset, for machines whose
# kernel runs no 32-bit code) under Wine's 64-bit loader in a win64 prefix. `wine` itself would
# pick the 32-bit loader whenever it is installed, even where it cannot run.

# The machine field of a PE file's header, in hexadecimal (8664 for x86-64, 014c for i386); empty
# for anything else.
pe_machine() {
  local offset
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [ -n "$offset" ] || return 0
  [ "$(od -An -c -j"$offset" -N2 "$1" 2>/dev/null | tr -d ' ')" = PE ] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}

choose_wine_loader() {
  if [ -f "${1:-}" ] && [ "$(pe_machine "$1")" = 8664 ]; then
    wine=/usr/lib/wine/wine64
    export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64
  else
    wine=wine
    export WINEARCH=win32
    unset WINELOADER
  fi
}
