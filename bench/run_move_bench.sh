#!/usr/bin/env bash
# Builds the collection-move benchmark (Release) and runs it:
#   bench/run_move_bench.sh [pictures] [base folder] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMELUNE_BENCH=ON >/dev/null
cmake --build build/bench --target bench_move_collection -j "$(nproc)"
build/bench/bin/bench_move_collection "$@"
