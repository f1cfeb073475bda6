#!/usr/bin/env bash
# Installs what is missing, builds the tests in build-test/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBALLGATE_TESTS=ON -DBALLGATE_BENCH=OFF "$@" >/dev/null
cmake --build build-test -j"$JOBS"
cd build-test
ctest --output-on-failure -j"$JOBS" --timeout 600
