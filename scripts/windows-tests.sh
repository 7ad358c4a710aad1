#!/usr/bin/env bash
# The Windows suite: installs the cross compiler and Wine when missing, cross-builds the layers
# that have Windows backends (preset windows, build-windows/) and runs their tests under Wine,
# the end-to-end suite against the Windows program among them (its SameFiles scenario compares
# with the Linux program in build/, which `make test` has built before).
# VORLANE_SKIP_WINDOWS=1 skips it.
set -euo pipefail
if [ "${VORLANE_SKIP_WINDOWS:-0}" = 1 ]; then exit 0; fi
bash scripts/install-windows-deps.sh
cmake --preset windows >/dev/null
cmake --build build-windows -j "${JOBS:-2}"
# About one full run in three or four under load, a test program that has printed its result
# (every case passed) then dies of SIGSEGV while the Wine process ends: seen with core tests
# that start no thread, so not understood as ours yet. Until it is, a failed test is run once
# more; ctest's output shows every failed try. A test that runs past two minutes counts as
# failed rather than holding up the suite.
ctest --test-dir build-windows --output-on-failure -j "${JOBS:-2}" --timeout 120 \
  --repeat until-pass:2
