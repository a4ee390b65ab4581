#!/usr/bin/env bash
# Builds the release tree if needed and measures what the kept state costs the window: an
# empty home beside a 5 MB recent list and 1,000 remembered positions.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/release-tree.sh
exec build-bench/bench/state/bench_state "$@"
