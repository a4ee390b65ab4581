#!/usr/bin/env bash
# Builds the release tree if needed and measures the gap between clips of a playlist,
# ours beside the command-line mpv.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/release-tree.sh
exec build-bench/bench/gap/bench_gap "$@"
