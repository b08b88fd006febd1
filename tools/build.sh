#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# BUILD_JOBS limits parallel compile jobs (Ninja otherwise uses every core).
cmake --build build ${BUILD_JOBS:+-j "$BUILD_JOBS"}
