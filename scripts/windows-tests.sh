#!/usr/bin/env bash
# The Windows suite: installs the cross compilers and Wine when missing, cross-builds the layers
# that have Windows backends and runs their tests under Wine, the end-to-end suite against the
# Windows program among them (its SameFiles scenario compares with the Linux program in build/,
# which `make test` has built before).
#
# The program users get is 32-bit (preset windows, build-windows/), and it is what the suite
# tests wherever the kernel runs 32-bit code. Some virtual machines run 64-bit code alone (IA-32
# emulation off): there 32-bit Wine fails with "Exec format error", so the 32-bit program is built
# and the same sources are tested as a 64-bit program under Wine's 64-bit loader (preset
# windows64, build-windows64/). scripts/wine-run.sh and tests/e2e pick the loader by the
# executable's own header. VORLANE_SKIP_WINDOWS=1 skips the suite.
set -euo pipefail
if [ "${VORLANE_SKIP_WINDOWS:-0}" = 1 ]; then exit 0; fi
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh

preset=windows
if ! wine --version >/dev/null 2>&1; then
  echo "windows-tests: this machine runs no 32-bit program (wine: $(wine --version 2>&1 |
    tail -1)); the 32-bit program is built, and its sources are tested as a 64-bit program."
  cmake --preset windows >/dev/null
  cmake --build build-windows -j "${JOBS:-2}" --target vorlane-shichen
  preset=windows64
fi
cmake --preset "$preset" >/dev/null
cmake --build "build-$preset" -j "${JOBS:-2}"
# About one full run in three or four under load, a test program that has printed its result
# (every case passed) then dies of SIGSEGV while the Wine process ends: seen with core tests
# that start no thread, so not understood as ours yet. Until it is, a failed test is run once
# more; ctest's output shows every failed try. A test that runs past two minutes counts as
# failed rather than holding up the suite.
ctest --test-dir "build-$preset" --output-on-failure -j "${JOBS:-2}" --timeout 120 \
  --repeat until-pass:2
