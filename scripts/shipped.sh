#!/usr/bin/env bash
# Builds the configuration users run (RelWithDebInfo, no sanitizer, as `kes.sh run` and
# the package build it) in build-plain with its tests, and runs every test on it with
# glibc's heap checks on. A sanitizer's red zones absorb a write past a block's end when
# the writer is an uninstrumented library (FFmpeg, Mesa); here glibc catches it.
# .ci/run runs it after the sanitizer suite.
# usage: scripts/shipped.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-plain -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKES_WERROR=ON -DKES_BUILD_BENCH=OFF
cmake --build build-plain
# Since glibc 2.34 the checks of MALLOC_CHECK_ live in a library of their own.
debug=$(gcc -print-file-name=libc_malloc_debug.so.0)
if [ ! -e "$debug" ]; then
  echo "shipped.sh: libc_malloc_debug.so.0 is missing; glibc's heap checks cannot run" >&2
  exit 1
fi
# Freed and new blocks are filled with a pattern, so a read of either shows.
LD_PRELOAD="$debug" MALLOC_CHECK_=3 MALLOC_PERTURB_=165 \
    ctest --test-dir build-plain --output-on-failure -j2 "$@"
