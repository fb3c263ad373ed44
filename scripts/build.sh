#!/usr/bin/env bash
# Installs what is missing and builds into build/ (Ninja, warnings on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja ${TM_CMAKE_ARGS:-} >/dev/null
cmake --build build
