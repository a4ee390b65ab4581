#!/usr/bin/env bash
# A playlist file of one line with no CR LF (a large file chosen by mistake): the open
# command's time and peak memory above idle, beside `wc -l` on the same file in the same
# run. Builds the release tree if needed; the file is made in a temporary folder.
# usage: run.sh [MiB] [rounds]   (default 2048 MiB, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/release-tree.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-bench/bench/oneline/bench_oneline "$work/oneline.mvk" "${1:-2048}" "${2:-3}"
