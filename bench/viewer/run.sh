#!/usr/bin/env bash
# What a viewer feels, ours beside `mpv --no-config --vo=gpu --gpu-sw` given the options our
# engine starts its core with (and beside plain mpv for the first frame), alternating, on a
# private Xvfb with openbox: command line -> window mapped and first frame on screen, CPU
# time up to it, Right key -> the picture 5 s on, CPU time over a stretch of playback,
# resident memory.
# Frames are seen on the X server by bench_viewer, the same way for both; mpv's window is
# given our video area's size, so both draw the same number of pixels.
# Builds the release tree (build-release) if needed; clips are made once, in
# build-release/viewer-clips.
# usage: run.sh [ROUNDS [CPU_ROUNDS [CPU_SECONDS [CPU_CLIPS]]]]   (default 5 3 55 720p,1080p)
# CPU_CLIPS 720p alone, the clip the goal is set on, takes half the playback time.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
cpu_rounds=${2:-3}
cpu_seconds=${3:-55}
cpu_clips=${4:-720p,1080p}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
cmake -S . -B build-release -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DKES_BUILD_TESTS=OFF -DKES_BUILD_BENCH=ON >/dev/null
cmake --build build-release >/dev/null
bash bench/viewer/make_clips.sh build-release/viewer-clips
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# The player notes every file it starts in the user's recently-used list: not these.
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
exec tests/with-xvfb.sh python3 bench/viewer/viewer.py build-release "$rounds" "$cpu_rounds" \
    "$cpu_seconds" "$work" "$cpu_clips"
