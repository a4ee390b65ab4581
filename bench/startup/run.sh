#!/usr/bin/env bash
# Start-up and idle memory: launch -> first window mapped, and resident memory 2 s after
# launch, ours beside `mpv --idle --force-window --vo=x11`, alternating, on a private
# Xvfb. Builds the release tree if needed.
# usage: run.sh [ROUNDS]   (default 9)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-9}
. bench/release-tree.sh
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime XDG_DATA_HOME=$runtime/data XDG_CONFIG_HOME=$runtime/config
exec tests/with-xvfb.sh python3 - "$rounds" <<'PY'
import statistics, subprocess, sys
rounds = int(sys.argv[1])
watch = "build-bench/bench/startup/bench_startup"
tools = {
    "ours": ["build-bench/app/kestrunedirodeze"],
    "mpv": ["mpv", "--idle", "--force-window", "--vo=x11"],
}
figures = {name: ([], []) for name in tools}
for _ in range(rounds):
    for name, cmd in tools.items():
        out = subprocess.run([watch, "--", *cmd], capture_output=True, text=True, check=True)
        map_ms, rss = out.stdout.split()
        figures[name][0].append(float(map_ms))
        figures[name][1].append(int(rss) / 1024)
med = {n: (statistics.median(m), statistics.median(r)) for n, (m, r) in figures.items()}
for n, (m, r) in med.items():
    print(f"{n:5} launch->mapped median {m:7.1f} ms   memory 2 s after start {r:6.1f} MiB")
print(f"ratio launch->mapped {med['ours'][0] / med['mpv'][0]:.2f} (goal <= 1.0)")
print(f"ratio idle memory    {med['ours'][1] / med['mpv'][1]:.2f} (goal <= 1.3)")
PY
