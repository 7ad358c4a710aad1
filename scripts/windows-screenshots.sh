#!/usr/bin/env bash
# Screenshots of the Windows program under Wine for the README: its main window and an alert
# box, taken on the end-to-end tests' virtual display (tests/e2e/windows_screenshots.py) into
# docs/windows-main-window.png and docs/windows-alert-box.png. Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh
# PRESET=windows64 takes them of the same sources built 64-bit, on a machine whose kernel runs
# no 32-bit code; the tests pick Wine's loader by the program's header.
preset=${PRESET:-windows}
build=build-${preset}
cmake --preset "$preset" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target vorlane-shichen-shifted
VORLANE_EXE="$PWD/$build/bin/vorlane-shichen.exe" \
VORLANE_SHIFTED_EXE="$PWD/$build/bin/vorlane-shichen-shifted.exe" \
PYTHONDONTWRITEBYTECODE=1 \
  python3 tests/e2e/windows_screenshots.py "$PWD/docs/windows-main-window.png" \
  "$PWD/docs/windows-alert-box.png"
echo "docs/windows-main-window.png and docs/windows-alert-box.png"
