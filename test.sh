#!/usr/bin/env bash
# Installs what is missing, builds the tests in build-test/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
# Built as ./run.sh builds the game: optimised, without debug information (which took a third of
# the compile time). A new build folder uses Ninja; one made before keeps its generator.
GENERATOR=()
if [ ! -f build-test/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi
cmake -S . -B build-test "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release -DBALLGATE_TESTS=ON -DBALLGATE_BENCH=OFF "$@" >/dev/null
cmake --build build-test -j"$JOBS"
cd build-test
ctest --output-on-failure -j"$JOBS" --timeout 600
