#!/bin/sh
# Short fuzz run of the JSON reader: a fresh copy of the seed corpus, a fixed
# seed and a time bound.  Arguments: fuzzer, seed folder, work folder,
# dictionary, seconds.
set -eu
fuzzer=$1 seeds=$2 work=$3 dict=$4 seconds=$5
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/"
exec "$fuzzer" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -dict="$dict" -artifact_prefix="$work/artifacts/" \
  -print_final_stats=1 "$work/corpus"
