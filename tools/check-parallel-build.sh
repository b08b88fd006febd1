#!/usr/bin/env bash
# The build's own commands under CMake's Makefile generator at full
# parallelism.  Ninja sees one graph; the Makefile generators give every
# target that names a generated file its own copy of the rule that makes it,
# so two targets naming one file run its command twice at once.  This
# configures a separate tree with "Unix Makefiles" and
#   1. checks that every custom command is built by exactly one target;
#   2. builds the target generated_files (every custom target: resource
#      bundles, lua.zip, sys.db, translations, program folder) at -j$(nproc)
#      several times, removing the generated files between the rounds.
# It compiles only the small generators, not the program.
#   tools/check-parallel-build.sh [rounds]     (default 3)
# BUILD_JOBS overrides the parallelism (default: twice the processors, at
# least 8, so that even a 2-core machine runs the commands side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
source="$PWD"
rounds=${1:-3}
jobs=${BUILD_JOBS:-$(( $(nproc) * 2 > 8 ? $(nproc) * 2 : 8 ))}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-makefiles.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# The fuzz target is left out: it compiles the JSON reader with clang and
# makes nothing the program needs.
cmake -S "$source" -B "$dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
      -DTAVRIN_CLANGXX=TAVRIN_CLANGXX-NOTFOUND >"$dir/configure.log" 2>&1 \
  || { cat "$dir/configure.log" >&2; exit 1; }

# Every custom command's rule, with the target whose build.make holds it: a
# custom command's rule announces itself in blue.  One line per rule:
# "<output> <target folder>".
rules=$(cd "$dir" && find . -path '*/CMakeFiles/*.dir/build.make' -print0 | sort -z |
  xargs -0 awk '
    /^[^\t#.][^=]*:( |$)/ { rule = $0; sub(/:( .*)?$/, "", rule) }
    /cmake_echo_color.*--blue --bold/ { print rule, FILENAME }')
duplicates=$(printf '%s\n' "$rules" | awk '{ n[$1]++; t[$1] = t[$1] " " $2 } END { for (r in n) if (n[r] > 1) print r ":" t[r] }')
if [ -n "$duplicates" ]; then
  echo "check-parallel-build: these generated files are built by more than one target" >&2
  echo "(give each one custom target that owns it; the others depend on that target):" >&2
  printf '  %s\n' "$duplicates" >&2
  exit 1
fi

# What the custom targets make, to be made afresh in every round (the
# generators themselves stay built).
mapfile -t outputs < <(printf '%s\n' "$rules" | awk '$2 !~ /_autogen\.dir\// { print $1 }' | sort -u)
for round in $(seq 1 "$rounds"); do
  for f in "${outputs[@]}"; do
    case "$f" in /*) path=$f ;; *) path=$dir/$f ;; esac
    if [ -f "$path" ]; then rm -f "$path"; fi
  done
  if ! cmake --build "$dir" --target generated_files -j "$jobs" >"$dir/round.log" 2>&1; then
    cat "$dir/round.log" >&2
    echo "check-parallel-build: round $round of the Makefile build failed at -j$jobs" >&2
    exit 1
  fi
done
echo "check-parallel-build: ${#outputs[@]} generated files, one target each; $rounds parallel rounds (-j$jobs) built"
