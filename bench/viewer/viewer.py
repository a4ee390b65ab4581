"""Runs bench_viewer over ours and mpv, alternating, and prints each figure's medians,
min/max and the ratio beside its goal. Started by run.sh on a private X server.

mpv is run under the conditions ours gives its own core (bench_viewer_options prints them:
the sound outputs tried, hardware decoding, no scripts, no on-screen controller or
messages) and in a window of our video area's size. The plain `mpv --no-config` of earlier
runs is timed to the first frame beside them, for its ratio alone."""

import collections
import os
import statistics
import subprocess
import sys

tree, rounds, cpu_rounds, cpu_seconds, work, cpu_clips = (
    sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5],
    sys.argv[6].split(","))
clips = os.path.join(tree, "viewer-clips")
watch = os.path.join(tree, "bench/viewer/bench_viewer")
ours_options = subprocess.run([os.path.join(tree, "bench/viewer/bench_viewer_options")],
                              capture_output=True, text=True, check=True).stdout.split("\n")
ours_options = [o for o in ours_options if o]
ours_program = os.path.join(tree, "app/kestrunedirodeze")
sizes = {"c1080.mp4": "1920x1080", "c720.mp4": "1280x720", "c480.avi": "640x480"}


def run(options, command):
    """One launch under the watcher; returns {key: [values...]} of its lines."""
    out = subprocess.run([watch, *options, "--", *command], capture_output=True, text=True,
                         timeout=300)
    if out.returncode != 0:
        raise SystemExit(f"{command[0]}: {out.stderr.strip()}")
    lines = collections.defaultdict(list)
    for line in out.stdout.splitlines():
        key, *values = line.split()
        lines[key].append([float(v) for v in values])
    return lines


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


load_start = loadavg()
# Our video area's size, to give mpv's window.
area = run(["--clip", sizes["c720.mp4"], "--area"],
           [ours_program, os.path.join(clips, "c720.mp4")])["area"][0]
geometry = f"{int(area[0])}x{int(area[1])}"


def command(tool, files):
    if tool == "ours":
        return [ours_program, *files]
    plain = ["mpv", "--no-config", "--vo=gpu", "--gpu-sw", f"--geometry={geometry}"]
    if tool == "plain mpv":
        return [*plain, *files]
    # "--" ends the options: the file names are ours to choose, not mpv's to read.
    return [*plain, *ours_options, "--", *files]


many = [os.path.join(clips, "c480.avi")] + [
    os.path.join(clips, "many", f"{i}.avi") for i in range(1, 5000)]
# row name -> tool -> values
figures = collections.defaultdict(lambda: collections.defaultdict(list))
memory_split = collections.defaultdict(lambda: collections.defaultdict(list))
areas = collections.defaultdict(set)
frames = collections.defaultdict(lambda: [0, 0])
tools = ["ours", "mpv"]

first_frame_runs = [
    ("c1080.mp4", "1080p H.264", [os.path.join(clips, "c1080.mp4")], 3),
    ("c720.mp4", "720p H.264", [os.path.join(clips, "c720.mp4")], 3),
    ("c480.avi", "640x480 MPEG-4 AVI", [os.path.join(clips, "c480.avi")], 0),
    ("c480.avi", "640x480, 5,000 file arguments", many, 0),
]
for r in range(rounds):
    # Turn by turn each tool goes first, so none always finds a warm cache.
    order = (tools + ["plain mpv"])[r % 3:] + (tools + ["plain mpv"])[:r % 3]
    for clip, label, files, rights in first_frame_runs:
        for tool in order:
            if tool == "plain mpv":
                # For its first frame only.
                lines = run(["--clip", sizes[clip]], command(tool, files))
                figures[f"command line -> first frame, {label} (ms)"][tool].append(
                    lines["first_ms"][0][0])
                figures[f"CPU time up to the first frame, {label} (ms)"][tool].append(
                    lines["first_cpu_ms"][0][0])
                continue
            lines = run(["--clip", sizes[clip], "--memory-after", "2000", "--rights", str(rights)],
                        command(tool, files))
            figures[f"command line -> first frame, {label} (ms)"][tool].append(
                lines["first_ms"][0][0])
            figures[f"CPU time up to the first frame, {label} (ms)"][tool].append(
                lines["first_cpu_ms"][0][0])
            areas[tool].add("x".join(str(int(v)) for v in lines["area"][0]))
            for ms, _ in lines["right_ms"]:
                figures[f"Right key -> picture 5 s on, {label} (ms)"][tool].append(ms)
            if clip == "c480.avi" and len(files) == 1:
                figures["command line -> window mapped, 640x480 (ms)"][tool].append(
                    lines["map_ms"][0][0])
                rss, anon, filed, shared = lines["memory"][0]
                figures["resident memory 2 s after first frame, 640x480 (MiB)"][tool].append(
                    rss / 1024)
                split = memory_split["2 s after first frame, 640x480"][tool]
                split.append((rss / 1024, anon / 1024, filed / 1024, shared / 1024))
for r in range(cpu_rounds):
    order = tools if r % 2 == 0 else tools[::-1]
    for clip, label in (("c720.mp4", "720p"), ("c1080.mp4", "1080p")):
        if label not in cpu_clips:
            continue
        for tool in order:
            smaps = os.path.join(work, f"smaps-{tool}-{clip}")
            lines = run(["--clip", sizes[clip], "--hold", str(cpu_seconds * 1000),
                         "--smaps", smaps], command(tool, [os.path.join(clips, clip)]))
            figures[f"CPU over {cpu_seconds} s of {label} playback (s)"][tool].append(
                lines["cpu_s"][0][0])
            seen, missing = lines["frames"][0]
            frames[(label, tool)][0] += int(seen)
            frames[(label, tool)][1] += int(missing)
            if clip == "c720.mp4":
                rss, anon, filed, shared = lines["memory"][0]
                figures["resident memory while playing 720p (MiB)"][tool].append(rss / 1024)
                figures["anonymous resident memory while playing 720p (MiB)"][tool].append(
                    anon / 1024)
                split = memory_split["while playing 720p"][tool]
                split.append((rss / 1024, anon / 1024, filed / 1024, shared / 1024))

# Each row's goal, by the first words of its name that match.
goals = {"command line -> first frame": 0.85, "CPU time up to the first frame": 0.9,
         "CPU over": 1.0, "resident": 1.0, "Right key": 1.0, "window mapped": 0.7}
print(f"load average at start {load_start}, at end {loadavg()}; "
      f"{rounds} rounds ({cpu_rounds} of {cpu_seconds} s playback); "
      f"our video area {geometry}, mpv's window given the same; picture windows seen: "
      + "; ".join(f"{tool} {', '.join(sorted(a))}" for tool, a in areas.items()))
print("mpv is given our core's options: " + " ".join(ours_options))
print("still different: mpv draws with its own X11 window and GL context (--vo=gpu --gpu-sw), "
      "ours through libmpv's render API into a Qt window beside its menus, slider and status "
      "line; mpv takes the Right key itself, ours through its window")


def spread(values):
    return f"{statistics.median(values):7.1f} ({min(values):.1f}-{max(values):.1f})"


print(f"{'figure':64} {'ours median (min-max)':>24} {'mpv median (min-max)':>24} ratio goal")
met_all = True
for row, by_tool in figures.items():
    goal = next(g for words, g in goals.items() if words in row)
    ratio = statistics.median(by_tool["ours"]) / statistics.median(by_tool["mpv"])
    met = ratio <= goal
    met_all &= met
    plain = ""
    if by_tool["plain mpv"]:
        plain_median = statistics.median(by_tool["plain mpv"])
        plain = (f"   plain mpv {plain_median:.1f}, ratio "
                 f"{statistics.median(by_tool['ours']) / plain_median:.2f}")
    print(f"{row:64} {spread(by_tool['ours']):>24} {spread(by_tool['mpv']):>24} "
          f"{ratio:5.2f} <= {goal:.2f} {'met' if met else 'NOT met'}{plain}")
for (label, tool), (seen, missing) in sorted(frames.items()):
    print(f"frames seen on screen, {label:5} {tool:4}: {seen} in all, {missing} missing")
for when, by_tool in memory_split.items():
    for tool, samples in by_tool.items():
        rss, anon, filed, shared = (statistics.median(s[i] for s in samples) for i in range(4))
        print(f"memory {when}, {tool:4}: resident {rss:6.1f} MiB = anonymous {anon:6.1f} + "
              f"file-backed {filed:6.1f} MiB; shared with other processes {shared:6.1f} MiB")


def mappings(path):
    """Resident KiB by mapped file (anonymous memory apart), from a copy of smaps."""
    sums, name = collections.Counter(), None
    with open(path) as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and not head[0].endswith(":"):
                name = head[5] if len(head) > 5 else "[anonymous]"
            elif head[0] == "Rss:":
                sums[name] += int(head[1])
    return sums


for tool in tools:
    smaps = os.path.join(work, f"smaps-{tool}-c720.mp4")
    if os.path.exists(smaps):
        top = mappings(smaps).most_common(12)
        print(f"largest resident mappings, {tool}, playing 720p: " +
              ", ".join(f"{os.path.basename(n)} {k / 1024:.1f}" for n, k in top) + " MiB")
sys.exit(0 if met_all else 1)
