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
# Once in about eight runs one of the first tests failed and passed when run again (seen with a
# core test, whose code has no state): a start of Wine's server that is not yet understood. Until
# it is, a test that fails is run once more; ctest's output shows every failed try. Once, too,
# WallClockWait.EndsAtTheDeadlineOnAStopOrAnAnnouncedChange hung under Wine: a test that runs
# past two minutes counts as failed.
ctest --test-dir build-windows --output-on-failure -j "${JOBS:-2}" --timeout 120 \
  --repeat until-pass:2
