#!/usr/bin/env bash
# tools/run.sh builds the program and the files beside it, not the tests,
# benchmarks or tools (tools/test.sh builds everything), and BUILD_JOBS sets
# the parallel jobs of both.
#   check-run-builds-program.sh <source dir> <build dir>
# The scripts run in a copy of tools/ whose install step and cmake, ctest
# and program are stand-ins that record how they were called.  Then, with a
# Ninja build tree, the commands those targets need must make every file the
# program reads beside itself, and nothing of the tests or benchmarks.
set -euo pipefail
source=$1
build=$2
fail() { echo "check-run-builds-program: $*" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-runcheck.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/tree/tools" "$dir/tree/build/bin" "$dir/path"
cp "$source/tools/run.sh" "$source/tools/build.sh" "$source/tools/test.sh" "$dir/tree/tools/"
log=$dir/calls
printf '#!/bin/sh\nexit 0\n' >"$dir/tree/tools/install-deps.sh"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$log" >"$dir/path/$tool"
done
printf '#!/bin/sh\necho "tavrin $*" >>"%s"\n' "$log" >"$dir/tree/build/bin/tavrin"
chmod +x "$dir"/tree/tools/*.sh "$dir"/path/* "$dir/tree/build/bin/tavrin"

run() {  # run <BUILD_JOBS or empty> <script> <args...>
  local jobs=$1; shift
  : >"$log"
  if [ -n "$jobs" ]; then
    (cd "$dir" && PATH="$dir/path:$PATH" BUILD_JOBS=$jobs "$dir/tree/tools/$@") || fail "$1 failed"
  else
    (cd "$dir" && env -u BUILD_JOBS PATH="$dir/path:$PATH" "$dir/tree/tools/$@") || fail "$1 failed"
  fi
}
build_line() { grep '^cmake --build ' "$log" || fail "no build step: $(cat "$log")"; }

run "" run.sh my/Project
[ "$(build_line)" = "cmake --build build --target tavrin program_folder" ] \
  || fail "run.sh builds: $(build_line) (wanted only the targets tavrin and program_folder)"
grep -qx 'tavrin my/Project' "$log" || fail "run.sh did not start the program with its arguments: $(cat "$log")"

run 3 run.sh
[ "$(build_line)" = "cmake --build build -j 3 --target tavrin program_folder" ] \
  || fail "run.sh with BUILD_JOBS=3 builds: $(build_line)"

run "" test.sh -R x
[ "$(build_line)" = "cmake --build build" ] || fail "test.sh builds: $(build_line) (wanted everything)"
grep -q '^ctest .*-R x' "$log" || fail "test.sh did not pass its arguments to ctest: $(cat "$log")"

run 2 test.sh
[ "$(build_line)" = "cmake --build build -j 2" ] || fail "test.sh with BUILD_JOBS=2 builds: $(build_line)"

# What those two targets build, in the real build tree.
if [ -f "$build/build.ninja" ] && command -v ninja >/dev/null; then
  commands=$(ninja -C "$build" -t commands tavrin program_folder)
  for file in bin/tavrin bin/tavrin_cn.qm bin/tavrin_en.qm bin/sys.db bin/configCatchColor.lua \
              bin/lualibs/debug.lua bin/lualibs/vorndebug bin/lualibs/socket bin/ctags bin/adb/adb bin/tavrin-codetest; do
    grep -qF "$file" <<<"$commands" || fail "building tavrin and program_folder does not make $file"
  done
  if grep -E 'tests-bin/|/bench/|standin|format-lua' <<<"$commands" | head -3 | grep -q .; then
    fail "building tavrin and program_folder also builds: $(grep -E 'tests-bin/|/bench/|standin|format-lua' <<<"$commands" | head -3)"
  fi
fi
echo "check-run-builds-program: run.sh builds tavrin and program_folder, test.sh everything"
