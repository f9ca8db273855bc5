#!/bin/sh
# Builds the test configuration (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs every test.
set -eu
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset test >&2
cmake --build --preset test >&2
jobs=$(nproc 2>/dev/null || echo 2)
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd build/test
ctest --output-on-failure -j "$jobs" --timeout 600
