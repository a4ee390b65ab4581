#!/usr/bin/env bash
# A long playlist played through with a picture, the way a user leaves a folder of
# episodes: the real program given a .mvk on a private Xvfb, then the command-line
# `mpv --vo=gpu` with the same files. Prints each one's anonymous resident memory at
# clip 20 and over the rest, and checks ours opened every playable entry in order.
# Builds the release tree if needed.
# usage: run.sh [ENTRIES]   (default 200; every tenth entry is broken)
set -euo pipefail
cd "$(dirname "$0")/../.."
entries=${1:-200}
. bench/release-tree.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
# The player notes every file it starts in the user's recently-used list: not these.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
exec tests/with-xvfb.sh python3 - "$entries" "$work" <<'PY'
import os, statistics, subprocess, sys, time
entries, work = int(sys.argv[1]), sys.argv[2]
clips = os.path.join(work, "clips")
os.mkdir(clips)

# 60 distinct files, reused round the list: every container, 0.2-0.9 s, some silent.
# container: (video codec, sound codec, muxer options)
codecs = {
    "avi": (["-c:v", "mpeg4"], ["-c:a", "libmp3lame"], []),
    "mpg": (["-c:v", "mpeg1video"], ["-c:a", "mp2"], ["-f", "mpeg"]),
    "wmv": (["-c:v", "wmv2"], ["-c:a", "wmav2"], ["-f", "asf"]),
    "asf": (["-c:v", "wmv2"], ["-c:a", "wmav2"], ["-f", "asf"]),
    "mkv": (["-c:v", "mpeg4"], ["-c:a", "libmp3lame"], []),
    "rm": (["-c:v", "rv20"], ["-c:a", "ac3"], []),
    "mp3": ([], ["-c:a", "libmp3lame"], []),
}
kinds = list(codecs)
files = []
for i in range(60):
    kind = kinds[i % len(kinds)]
    path = os.path.join(clips, f"{i + 1}.{kind}")
    if i % 10 == 9:
        with open(path, "w") as f:
            f.write("not a video\n")
        files.append((path, False))
        continue
    length = f"0.{2 + i % 8}"
    vcodec, acodec, mux = codecs[kind]
    silent = kind != "mp3" and i % 3 == 1
    inputs, output = [], [*mux]
    if vcodec:
        inputs += ["-f", "lavfi", "-i", f"testsrc=duration={length}:size=320x240:rate=25"]
        output += vcodec
    if not silent:
        inputs += ["-f", "lavfi", "-i", f"sine=duration={length}"]
        output += acodec
    subprocess.run(["ffmpeg", "-v", "error", "-y", *inputs, *output, path],
                   check=True, stdin=subprocess.DEVNULL)
    files.append((path, True))
playlist = [files[i % len(files)] for i in range(entries)]
mvk = os.path.join(work, "list.mvk")
with open(mvk, "wb") as f:
    f.write(b"".join(p.encode() + b"\r\n" for p, _ in playlist))
playable = [p for p, ok in playlist if ok]

def anon_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1]) / 1024
    return 0.0

def open_clip(pid):
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith(clips + "/"):
                return target
    except OSError:
        pass
    return None

def play(cmd, stays_open, log=subprocess.DEVNULL, env=None):
    """Samples memory at each newly opened playable clip; returns (clips seen, MiB)."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=log, env=env)
    seen, memory, last, quiet = [], [], None, 0.0
    deadline = time.monotonic() + 20 + 3 * entries
    while proc.poll() is None and time.monotonic() < deadline:
        clip = open_clip(proc.pid)
        if clip and clip != last and clip in playable:
            seen.append(clip)
            memory.append(anon_mib(proc.pid))
        last = clip or last
        quiet = 0.0 if clip else quiet + 0.02
        # Ours stays open after the last entry, which is broken: nothing open for 3 s.
        if stays_open and seen and quiet > 3:
            break
        time.sleep(0.02)
    if proc.poll() is None:
        memory.append(anon_mib(proc.pid))
        proc.terminate()
        proc.wait()
    return seen, memory

def report(name, seen, memory):
    if len(memory) < 22:
        print(f"{name:5} reached only {len(seen)} clips")
        return None
    at20, rest = memory[19], memory[20:]
    # A single sample can catch one clip's buffers not yet freed, so the rise is told by
    # medians: clips 21-40 against the last 20.
    early, late = statistics.median(rest[:20]), statistics.median(rest[-20:])
    print(f"{name:5} clips sampled {len(seen):3}   anon memory at clip 20 {at20:6.1f} MiB   "
          f"clips 21-end {min(rest):6.1f}-{max(rest):6.1f} MiB   at end {memory[-1]:6.1f} MiB\n"
          f"{'':5} median of clips 21-40 {early:6.1f} MiB, of the last 20 {late:6.1f} MiB")
    return late - early

print(f"{entries} entries, {len(playable)} playable, 320x240, picture through GL on Xvfb")
# Which clips ours opened and finished, in order, from the engine's own log: sampling
# open files can miss a clip on a busy machine.
ours_log = os.path.join(work, "ours.log")
with open(ours_log, "w") as log:
    ours_seen, ours_mem = play(["build-bench/app/kestrunedirodeze", mvk], True, log,
                               dict(os.environ, QT_LOGGING_RULES="kes.engine.debug=true"))
opened, finished = [], 0
with open(ours_log, errors="replace") as log:
    for line in log:
        if line.startswith("kes.engine: cplayer: Opening done: "):
            opened.append(line.split(": ", 3)[3].rstrip("\n"))
        finished += line.startswith("kes.engine: cplayer: finished playback, success")
mpv_seen, mpv_mem = play(["mpv", "--no-config", "--vo=gpu", "--ao=null", *[p for p, _ in playlist]], False)
ours = report("ours", ours_seen, ours_mem)
ref = report("mpv", mpv_seen, mpv_mem)
in_order = opened == playable and finished == len(playable)
print(f"ours opened {len(opened)} and played {finished} to their end of {len(playable)} playable; "
      f"every one once, in order: {'yes' if in_order else 'no'}")
if ours is not None:
    print(f"ours rise after clip 20 {ours:.1f} MiB (goal <= 5)"
          + (f"; mpv's {ref:.1f} MiB" if ref is not None else ""))
sys.exit(0 if in_order else 1)
PY
