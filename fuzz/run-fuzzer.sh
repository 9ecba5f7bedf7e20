#!/usr/bin/env bash
# Runs one libFuzzer target for OSTREL_FUZZ_SECONDS seconds (default 5), starting from the seed
# corpus in the repository. New inputs go to a work folder in the build tree (the seeds stay as
# committed); a crashing input is kept there as crash-* and the run fails.
# Usage: run-fuzzer.sh <fuzzer> <seed folder> <work folder>
set -euo pipefail
fuzzer=$1
seeds=$2
work=$3
seconds=${OSTREL_FUZZ_SECONDS:-5}

mkdir -p "$work/corpus"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" "$seeds"
