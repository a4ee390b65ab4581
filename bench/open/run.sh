#!/usr/bin/env bash
# Builds the release tree if needed and runs the open benchmark; an argument sets the
# number of rounds (11).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja ${CMAKE_LAUNCHER:-} -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
exec build-bench/bench/open/bench_open "$@"
