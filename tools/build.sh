#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
#   tools/build.sh                everything: program, tests, benchmarks, tools
#   tools/build.sh <target>...    only these targets and what they need
# BUILD_JOBS limits parallel compile jobs (Ninja otherwise uses every core).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
if [ $# -gt 0 ]; then
  targets=(--target "$@")
fi
cmake --build build ${BUILD_JOBS:+-j "$BUILD_JOBS"} "${targets[@]}"
