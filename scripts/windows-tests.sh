#!/usr/bin/env bash
# The Windows suite: installs the cross compilers, NSIS and Wine when missing, cross-builds the
# program, its packages and every test, and runs the tests under Wine, the end-to-end suite
# against the Windows program among them (its SameFiles scenario compares with the Linux program
# in build/, which `make test` has built before).
#
# The program users get is 32-bit (preset windows, build-windows/), and it is what the suite
# tests wherever the kernel runs 32-bit code. Some virtual machines run 64-bit code alone (IA-32
# emulation off): there 32-bit Wine fails with "Exec format error", so the 32-bit program and its
# packages are built, and the same sources are tested as a 64-bit program under Wine's 64-bit
# loader (preset windows64, build-windows64/). scripts/wine-run.sh and tests/e2e pick the loader
# by the executable's own header. VORLANE_SKIP_WINDOWS=1 skips the suite.
#
# A failed test fails the suite: nothing is run a second time.
set -euo pipefail
if [ "${VORLANE_SKIP_WINDOWS:-0}" = 1 ]; then exit 0; fi
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh
cmake --preset windows >/dev/null
# The program and its packages need nothing run; the tests' build lists their cases under Wine.
cmake --build build-windows -j "${JOBS:-2}" --target windows_packages

preset=windows
if ! wine --version >/dev/null 2>&1; then
  echo "windows-tests: this machine runs no 32-bit program (wine: $(wine --version 2>&1 |
    tail -1)); the 32-bit program's sources are tested as a 64-bit program."
  preset=windows64
  cmake --preset "$preset" >/dev/null
fi

# One Wine session per prefix for the whole run (scripts/wine-run.sh): no server ends, and so
# none shuts down under a test that starts at that moment. Servers left by an earlier run of
# these prefixes end first; the suite's own end with it.
sessions="$(mktemp)"
prefixes() {
  local dir="${VORLANE_WINE_DIR:-${TMPDIR:-/tmp}/vorlane-wine-$(id -u)}"
  printf '%s\n' "$dir/prefix" "$dir/prefix64"
  find "build-$preset" -maxdepth 5 -type d -name 'prefix*' -path '*wine*' 2>/dev/null
  cat "$sessions"
}
end_sessions() {
  prefixes | sort -u | while read -r prefix; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  done
}
end_sessions
trap 'end_sessions; rm -f "$sessions"' EXIT
export VORLANE_WINE_SESSIONS="$sessions"

cmake --build "build-$preset" -j "${JOBS:-2}"
# A test that runs past two minutes counts as failed rather than holding up the suite.
ctest --test-dir "build-$preset" --output-on-failure -j "${JOBS:-2}" --timeout 120
