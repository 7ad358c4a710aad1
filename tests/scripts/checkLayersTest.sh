#!/usr/bin/env bash
# The layering check on small trees: each include that runs up a layer, reaches a backend or a
# test helper from a shipped layer fails it; includes downwards and within a layer pass.
set -uo pipefail
checker="$1"
status=0
fail() { echo "$*"; status=1; }

# run_case <expected: pass|fail> <file in the tree> <include line> [what]
run_case() {
  local expected=$1 file=$2 line=$3
  local tree
  tree=$(mktemp -d)
  mkdir -p "$tree/$(dirname "$file")"
  printf '#pragma once\n%s\nint x;\n' "$line" >"$tree/$file"
  bash "$checker" "$tree" >/dev/null 2>"$tree.err"
  local rc=$?
  if [ "$expected" = pass ] && [ $rc -ne 0 ]; then
    fail "$file with '$line' was refused: $(cat "$tree.err")"
  elif [ "$expected" = fail ] && [ $rc -eq 0 ]; then
    fail "$file with '$line' was let through"
  elif [ "$expected" = fail ] && ! grep -q "^$file:2:" "$tree.err"; then
    fail "$file with '$line': the report does not name the line: $(cat "$tree.err")"
  fi
  rm -rf "$tree" "$tree.err"
}

run_case pass core/a.h '#include "core/b.h"'
run_case pass settings/a.cpp '#include "platform/profile/profile.h"'
run_case pass workers/a.cpp '#include "settings/settingsFile.h"'
run_case pass ui/a.cpp '#include "workers/tickers.h"'
run_case pass app/a.cpp '#include "ui/forms.h"'
run_case pass platform/toolkit/qt/a.cpp '#include <QWidget>'
run_case pass platform/toolkit/qt/a.cpp '#include "platform/toolkit/qt/registry.h"'
run_case pass ui/a.cpp '#include <vector>'

run_case fail core/a.h '#include "settings/settingsFile.h"'
run_case fail core/a.h '#include "platform/files/files.h"'
run_case fail platform/files/a.cpp '#include "settings/settingsFile.h"'
run_case fail settings/a.cpp '#include "workers/clock.h"'
run_case fail workers/a.cpp '#include "ui/programState.h"'
run_case fail workers/a.cpp '#include "desktop/shortcut.h"'
run_case fail ui/a.cpp '#include "app/programEntry.h"'
run_case fail ui/a.cpp '#include "tests/support/guiPump.h"'
run_case fail workers/a.h '#include "workers/../ui/x.h"'
run_case fail ui/a.cpp '#include "platform/toolkit/qt/registry.h"'
run_case fail ui/a.cpp '#include <QWidget>'
run_case fail workers/a.cpp '#include <windows.h>'
run_case fail app/a.cpp '  #  include "tests/support/testFiles.h"'
exit $status
