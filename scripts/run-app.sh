#!/usr/bin/env bash
# Sets up the machine, builds the application (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target ormelune -j "$(nproc)"
exec build/release/bin/ormelune "$@"
