#!/usr/bin/env bash
# Formats real Lua files with the editor's formatter and checks that each
# still compiles to the same code: the formatter may change layout only.
#   tools/check-lua-format.sh [-v] [FOLDER|FILE ...]
# Default folders: the Lua libraries the system's packages installed.
# A file that luac5.3 does not compile as it is (another Lua version, not
# Lua) is skipped; identical copies are checked once.  Needs build/bin/
# format-lua (tools/build.sh) and luac5.3.  Exit status 1 when any file's
# compiled code changed.
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
formatter="${FORMAT_LUA:-$here/build/bin/format-lua}"
verbose=0
if [ "${1:-}" = "-v" ]; then verbose=1; shift; fi
[ $# -gt 0 ] || set -- /usr/share/lua /usr/lib/x86_64-linux-gnu/lua
[ -x "$formatter" ] || { echo "no $formatter: build first" >&2; exit 2; }
command -v luac5.3 >/dev/null || { echo "luac5.3 is missing (package lua5.3)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

checked=0 skipped=0 differ=0 failed=0 unstable=0
declare -A seen
while IFS= read -r -d '' file; do
  sum="$(sha1sum < "$file" | cut -d' ' -f1)"
  [ -z "${seen[$sum]:-}" ] || continue
  seen[$sum]=1
  if ! luac5.3 -s -o "$work/before.out" "$file" 2>/dev/null; then
    skipped=$((skipped + 1)); continue
  fi
  "$formatter" "$file" "$work/formatted.lua" 2>"$work/error"
  status=$?
  # 3: not UTF-8 text, which the editor does not take as such either.
  if [ $status = 3 ]; then skipped=$((skipped + 1)); continue; fi
  if [ $status != 0 ]; then
    failed=$((failed + 1)); echo "FORMAT FAILED $file: $(cat "$work/error")"; continue
  fi
  checked=$((checked + 1))
  if ! luac5.3 -s -o "$work/after.out" "$work/formatted.lua" 2>"$work/error" \
      || ! cmp -s "$work/before.out" "$work/after.out"; then
    differ=$((differ + 1)); echo "CHANGED $file"
    [ $verbose = 0 ] || diff <(tr -d '\r' < "$file") "$work/formatted.lua" | head -20
    continue
  fi
  # Formatting again changes nothing.
  if "$formatter" "$work/formatted.lua" "$work/again.lua" 2>/dev/null \
      && ! cmp -s "$work/formatted.lua" "$work/again.lua"; then
    unstable=$((unstable + 1)); echo "NOT STABLE $file"
  fi
done < <(find "$@" -name '*.lua' \( -type f -o -type l \) -print0 | sort -z)

echo "lua format check: $checked files formatted, $differ compiled differently, $unstable changed when formatted again, $failed failed, $skipped skipped"
[ $differ -eq 0 ] && [ $failed -eq 0 ] && [ $unstable -eq 0 ]
