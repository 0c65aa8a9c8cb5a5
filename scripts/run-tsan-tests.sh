#!/usr/bin/env bash
# Builds the tests of the database gate and of the jobs that share the one
# connection across threads with ThreadSanitizer, in a build folder of their
# own (build/tsan), and runs them; fails when any of them fails or when
# ThreadSanitizer reports anything. Extra arguments go to ctest.
#
# Qt and the system libraries come from Debian, not built with
# ThreadSanitizer: their own accesses are not judged
# (ignore_noninstrumented_modules, tests/CMakeLists.txt), ours are.
# tests/tsan_suppressions.txt may name reports made inside such a library,
# never one in our code.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests it runs, by their CTest names.
tests=(
  platform.sqlite_database          # the gate: threads, transactions, waits, close
  storage.database_core             # opening, the deferred repair pass beside a job
  widgets.background_pools          # the pools the jobs run on
  services.transfer.collection_move # the collection's move, a job on the open collection
  services.transfer.import_export_unzip # pictures unpacked on threads beside the merge
  services.audit.db_audit_service   # the audit, run on a worker
)
# Not the jobs' tests nor the pages': a job hands its progress and its
# outcome to the page through Qt's queued events and futures, which Debian's
# Qt (built without ThreadSanitizer) synchronises out of its sight, so it
# reports each such hand-over as a race.

targets=()
names=()
for t in "${tests[@]}"; do
  targets+=("test_${t//./_}")
  names+=("${t//./\\.}")
done
regex="^($(IFS='|'; echo "${names[*]}"))\$"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORMELUNE_TESTS=ON -DORMELUNE_TSAN=ON -DORMELUNE_SHARED_LIBS=ON \
  -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" >/dev/null
cmake --build build/tsan -j "$(nproc)" --target "${targets[@]}"
(cd build/tsan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" -R "$regex" "$@")
