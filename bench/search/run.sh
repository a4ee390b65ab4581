#!/bin/sh
# Makes the benchmark tree once (20000 folders, 20 files each) and times the search
# window against GNU find (warm and cold cache) and fd (cold cache) over it; builds the
# release tree first when it is missing. The cold runs drop the page cache: run as root.
# usage: run.sh [BUILD_DIR] [PATTERN] [WARM_ROUNDS] [COLD_ROUNDS]
#        (BUILD_DIR defaults to build-bench; PATTERN to *.asf, whose 26668 matches fit in
#        the result list; fd is the Debian package fd-find)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja ${CMAKE_LAUNCHER:-} -DCMAKE_BUILD_TYPE=Release \
    -DKES_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_search >/dev/null
tree=${KES_BENCH_TREE:-${TMPDIR:-/tmp}/kes-search-tree}
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 "$here/make_tree.py" "$tree" --folders 20000 --files-per-folder 20
    touch "$tree/.complete"
fi
exec "$build/bench/search/bench_search" "$tree" "${2:-*.asf}" "${3:-5}" "${4:-3}"
