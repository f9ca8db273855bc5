#!/bin/sh
# Builds the test configuration (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs every test; then fails if a test left a process running. Before
# the build, fails on any include that runs to a higher floor.
set -eu
cd "$(dirname "$0")"
scripts/install-deps
# No include of the transport server runs to a higher floor.
scripts/check-floors
cmake --preset test >&2
cmake --build --preset test >&2
jobs=$(nproc 2>/dev/null || echo 2)
scripts/seed-test-costs build/test
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
(cd build/test && ctest --output-on-failure -j "$jobs" --timeout 600) || status=$?
scripts/leftovers || status=1
exit $status
