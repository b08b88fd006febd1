#!/usr/bin/env bash
# Sets up, builds the program and the files beside it, and starts it.  The
# tests, benchmarks and tools are left to tools/test.sh, so a first start
# does not wait for them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh tavrin program_folder
exec build/bin/tavrin "$@"
