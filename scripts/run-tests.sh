#!/usr/bin/env bash
# Sets up the machine, builds the test suite (with AddressSanitizer and
# UndefinedBehaviorSanitizer; line tables only, which keep stack traces
# readable at a fraction of the size), runs every test, then installs the
# build into a temporary prefix and starts the installed program once; fails
# when any of it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORMELUNE_TESTS=ON -DORMELUNE_SANITIZE=ON -DORMELUNE_SHARED_LIBS=ON \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" >/dev/null
cmake --build build/test -j "$(nproc)"
(cd build/test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@")
# The one start of the real, installed program.
bash scripts/check-install.sh build/test
