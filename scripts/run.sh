#!/usr/bin/env bash
# Installs, builds and runs the program with the given arguments, e.g. --self-test or --render DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
exec build/src/shell/tillowmere "$@"
