#!/usr/bin/env bash
# Installs what is missing, builds the game in build/ and plays it.
# Extra arguments go to the game (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$JOBS" --target ballgate
exec ./build/ballgate "$@"
