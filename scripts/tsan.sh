#!/usr/bin/env bash
# Builds the tests of the threaded code with ThreadSanitizer in build-tsan and runs them:
# mpv calls the engine back from its own threads, the picture draws on a thread of its
# own, the search reads folders ahead on helper threads, and the single instance answers
# later starts while the player runs; the seek preview decodes on a thread of its own, and
# what the player keeps is read and written on another. .ci/run runs it after the main suite.
# usage: scripts/tsan.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-tsan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DKES_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
targets=(
  # the engine, its picture and the player over it
  test_mpvengine test_playback test_advance_engine test_commands_engine test_soak
  test_surface test_surface_busy
  # the seek preview's grabber, a thread of its own
  test_framegrabber test_seekpreview
  # the search walk's read-ahead
  test_fastwalk test_drivewalk
  # the worker that reads and writes what the player keeps, beside other writers
  test_state
  # the single instance: later starts handing over, in process and as programs
  test_singleinstance test_launch test_gui_instance
)
cmake --build build-tsan --target "${targets[@]}"
# The tests make their clips with ffmpeg, started from a process that already runs
# threads; the child only execs, so TSan's refusal there would be a false alarm.
base="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/scripts/tsan.supp"
only() { echo "^($(IFS='|'; echo "$*"))\$"; }
status=0
export TSAN_OPTIONS="$base"
ctest --test-dir build-tsan --output-on-failure -R "$(only "${targets[@]}")" \
    -E "$(only test_launch test_gui_instance)" "$@" || status=$?
# The player started as a program hands memory and file descriptors between Qt's and
# GLib's own threads, whose locks TSan cannot see: calls from those libraries into the C
# library are not checked there. Only there: it also keeps TSan from seeing GLib's poll as
# a blocking call, so a signal waits until the thread next runs our code, and a player
# told to quit by a signal would sit idle.
TSAN_OPTIONS="$base:ignore_noninstrumented_modules=1" \
    ctest --test-dir build-tsan --output-on-failure -R "$(only test_launch test_gui_instance)" \
    "$@" || status=$?
exit $status
