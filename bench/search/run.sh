#!/bin/sh
# Makes the benchmark tree once (20000 folders, 20 files each) and times the search
# window against GNU find over it; builds the release tree first when it is missing.
# usage: run.sh [BUILD_DIR] [PATTERN] [ROUNDS]    (BUILD_DIR defaults to build-bench)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
if [ ! -x "$build/bench/search/bench_search" ]; then
    cmake -S "$root" -B "$build" -G Ninja ${CMAKE_LAUNCHER:-} -DCMAKE_BUILD_TYPE=Release \
        -DKES_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target bench_search >/dev/null
fi
tree=${KES_BENCH_TREE:-${TMPDIR:-/tmp}/kes-search-tree}
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 "$here/make_tree.py" "$tree" --folders 20000 --files-per-folder 20
    touch "$tree/.complete"
fi
exec "$build/bench/search/bench_search" "$tree" "${2:-*.wmv}" "${3:-5}"
