#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer in build-tsan and runs them: mpv calls
# the engine back from its own threads, and this is where a race would show.
# Kept out of `kes.sh test`: a second full build would double the test command's
# time on CI's two cores. usage: scripts/tsan.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-tsan -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DKES_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
targets=(test_mpvengine test_playback test_advance_engine test_commands_engine test_soak
         test_surface test_surface_busy)
cmake --build build-tsan --target "${targets[@]}"
# The tests make their clips with ffmpeg, started from a process that already runs
# threads; the child only execs, so TSan's refusal there would be a false alarm.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir build-tsan --output-on-failure -R "^($(IFS='|'; echo "${targets[*]}"))\$" "$@"
