#!/usr/bin/env bash
# Builds the import benchmark (Release) and runs it:
#   bench/run_import_bench.sh [trees] [works] [photos] [runs] [base folder]
# BENCH_ONLY=itself|fresh, BENCH_SEED=n and BENCH_KEEP=1 are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMELUNE_BENCH=ON >/dev/null
cmake --build build/bench --target bench_import ormelune_assets -j "$(nproc)"
build/bench/bin/bench_import "$@"
