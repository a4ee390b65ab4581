#!/usr/bin/env bash
# Builds the release tree if needed and measures the gap between clips of a playlist,
# ours beside the command-line mpv.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -G Ninja ${CMAKE_LAUNCHER:-} -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
exec build-bench/bench/gap/bench_gap "$@"
