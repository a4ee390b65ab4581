# Sourced by the benchmarks' run.sh from the project's root: brings the release tree in
# build-bench up to date, building it when it is missing.
cmake -S . -B build-bench -G Ninja ${CMAKE_LAUNCHER:-} -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
