#!/usr/bin/env bash
# Builds the release tree if needed and plays a 60 s clip through the player's own
# windows and tick, then through the command-line mpv, printing both CPU times.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/release-tree.sh
exec build-bench/bench/tick/bench_tick "$@"
