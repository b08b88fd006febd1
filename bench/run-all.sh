#!/usr/bin/env bash
# Builds the project and runs every benchmark.  Each prints one line:
#   bench <name>: <ratio>x vs <reference> (target <op> <value>)
# Benchmark programs are built into build/bench-bin; benchmark scripts are
# bench/<subsystem>/bench_*.sh and receive BUILD_DIR and SOURCE_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh >/dev/null
export SOURCE_DIR=$PWD BUILD_DIR=$PWD/build QT_QPA_PLATFORM=offscreen
status=0
if [ -d build/bench-bin ]; then
  for b in build/bench-bin/*; do
    [ -x "$b" ] || continue
    "$b" || status=1
  done
fi
for s in bench/*/bench_*.sh; do
  [ -e "$s" ] || continue
  bash "$s" || status=1
done
exit $status
