#!/usr/bin/env bash
# Builds the release tree if needed and plays a 60 s clip through the player's own
# windows and tick, then through the command-line mpv, printing both CPU times.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja ${CMAKE_LAUNCHER:-} -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
exec build-bench/bench/tick/bench_tick "$@"
