#!/usr/bin/env bash
# Screenshots of the Windows program under Wine for the README: its main window and an alert
# box, taken on the end-to-end tests' virtual display (tests/e2e/windows_screenshots.py) into
# docs/windows-main-window.png and docs/windows-alert-box.png. Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-windows-deps.sh
cmake --preset windows >/dev/null
cmake --build build-windows -j "${JOBS:-2}" --target vorlane-shichen-shifted
VORLANE_EXE="$PWD/build-windows/bin/vorlane-shichen.exe" \
VORLANE_SHIFTED_EXE="$PWD/build-windows/bin/vorlane-shichen-shifted.exe" \
PYTHONDONTWRITEBYTECODE=1 \
  python3 tests/e2e/windows_screenshots.py "$PWD/docs/windows-main-window.png" \
  "$PWD/docs/windows-alert-box.png"
echo "docs/windows-main-window.png and docs/windows-alert-box.png"
