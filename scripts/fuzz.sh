#!/usr/bin/env bash
# Runs the library reader fuzzer for a bounded time on a scratch copy of the seed corpus.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=${3:-30}
work=$(mktemp -d "${TMPDIR:-/tmp}/tm-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$seeds" "$work/corpus"
"$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/" "$work/corpus" 2>&1 | tail -n 20
