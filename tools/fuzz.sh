#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time from its seed corpus.
#   tools/fuzz.sh FUZZER SEED_DIR SECONDS WORK_DIR
# New inputs go to WORK_DIR/<fuzzer>/corpus (the seeds in the tree are only read), anything that
# fails to WORK_DIR/<fuzzer>/crash-*. The longer run: make fuzz FUZZ_SECONDS=3600
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3 work=$4
name=$(basename "$fuzzer")
mkdir -p "$work/$name/corpus"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/$name/" "$work/$name/corpus" "$seeds"
