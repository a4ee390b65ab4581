#!/bin/sh
# Builds the benchmark tree once (20000 folders, 20 files each) and times the search
# window against GNU find over it. usage: run.sh BUILD_DIR [PATTERN] [ROUNDS]
set -eu
build=${1:?build folder}
tree=${KES_BENCH_TREE:-${TMPDIR:-/tmp}/kes-search-tree}
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 "${KES_MAKE_TREE:-$here/../../../shared/bench/make_tree.py}" "$tree" --folders 20000 --files-per-folder 20
    touch "$tree/.complete"
fi
exec "$build/bench/search/bench_search" "$tree" "${2:-*.wmv}" "${3:-5}"
