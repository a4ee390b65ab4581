#!/usr/bin/env bash
# Builds the release tree if needed and runs the open benchmark; an argument sets the
# number of rounds (11).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/release-tree.sh
exec build-bench/bench/open/bench_open "$@"
