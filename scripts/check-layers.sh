#!/usr/bin/env bash
# Fails when a source of a layer includes a header of a layer above it, a backend's own header
# from above platform/, a test helper, or a Qt or Win32 header from above platform/.
# Usage: check-layers.sh [tree]   (the source tree, by default this one)
set -uo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# What each layer may include, itself among them; dependencies point downwards only.
declare -A allowed=(
  [core]="core"
  [platform]="platform"
  [assets]="assets"
  [settings]="core platform settings"
  [desktop]="core platform settings desktop"
  [workers]="core platform settings workers"
  [ui]="core platform settings desktop workers assets ui"
  [app]="core platform settings desktop workers assets ui app"
)
# Layers above platform/, which know no backend.
above_platform="settings desktop workers ui app"

status=0
report() {
  echo "$1:$2: $3" >&2
  status=1
}

for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    line_no=0
    while IFS= read -r line || [ -n "$line" ]; do
      line_no=$((line_no + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+) ]] || continue
      kind=${BASH_REMATCH[1]}
      path=${BASH_REMATCH[2]}
      if [ "$kind" = '"' ]; then
        top=${path%%/*}
        if [[ /$path/ == */../* ]]; then
          report "$file" "$line_no" "\"$path\": a path that climbs out with .."
          continue
        fi
        if [ "$top" = tests ] || [ "$top" = bench ] || [ "$top" = tools ] || [ "$top" = fuzz ]; then
          report "$file" "$line_no" "\"$path\": a shipped layer includes $top/"
          continue
        fi
        if [ -n "${allowed[$top]+x}" ] && [[ " ${allowed[$layer]} " != *" $top "* ]]; then
          report "$file" "$line_no" "\"$path\": $layer/ includes $top/, a layer above it"
          continue
        fi
      fi
      if [[ " $above_platform " == *" $layer "* ]]; then
        # platform/<area>/<header> is an area's backend-free header; anything deeper is a backend.
        if [[ $path =~ ^platform/[^/]+/[^/]+/ ]]; then
          report "$file" "$line_no" "\"$path\": $layer/ includes a backend's own header"
        elif [ "$kind" = '<' ] && [[ $path =~ ^(Q[A-Za-z]*|Qt[A-Za-z]*/.*|windows\.h|winuser\.h|wingdi\.h|dlfcn\.h|unistd\.h|sys/.*)$ ]]; then
          report "$file" "$line_no" "<$path>: $layer/ includes a header of one system"
        fi
      fi
    done <"$file"
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0)
done
exit $status
