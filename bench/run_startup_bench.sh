#!/usr/bin/env bash
# Builds the start-up benchmark (Release) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMELUNE_BENCH=ON >/dev/null
cmake --build build/bench --target bench_startup ormelune_assets -j "$(nproc)"
build/bench/bin/bench_startup "$@"
