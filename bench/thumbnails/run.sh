#!/usr/bin/env bash
# The seek preview: hover to the exact picture at 20 random points of a 1080p H.264 clip
# and of a 720p RealVideo (RV20 in .rm) clip, both with key frames 10 s apart, beside
# `ffmpeg -ss T -i CLIP -frames:v 1` (which decodes to the exact frame) for the same
# points; frames dropped and CPU of 1080p playback alone and while scrubbing, on a private
# Xvfb; memory of the preview's decoder and pictures over a one-hour clip. Makes its clips
# once, in build-bench/thumbnails-media, and builds the release tree if needed.
# usage: run.sh [latency|scrub|memory]...   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/release-tree.sh
media=build-bench/thumbnails-media
mkdir -p "$media"
make_clip() { # name, ffmpeg arguments after the inputs
  local out=$media/$1; shift
  [ -s "$out" ] && return
  ffmpeg -v error -y "$@" "$out.part.${out##*.}" && mv "$out.part.${out##*.}" "$out"
}
# Key frames 10 s apart, as x264 makes them by default at 25 frames a second.
make_clip h264-1080p-g250.mp4 -f lavfi -i testsrc2=duration=60:size=1920x1080:rate=25 \
  -f lavfi -i sine=duration=60 -c:v libx264 -preset veryfast -g 250 -keyint_min 250 \
  -sc_threshold 0 -c:a aac
# RealMedia takes no packet above 64 kB: a floor on the quantiser keeps key frames under it.
make_clip rv20-720p-g250.rm -f lavfi -i testsrc2=duration=60:size=1280x720:rate=25 \
  -f lavfi -i sine=duration=60 -c:v rv20 -b:v 1M -qmin 8 -g 250 -c:a ac3
if [ ! -s "$media/h264-1080p-g250-hour.mp4" ]; then
  # An hour of the 1080p clip, copied sixty times over without coding it again.
  list=$(mktemp)
  for _ in $(seq 60); do echo "file '$PWD/$media/h264-1080p-g250.mp4'"; done >"$list"
  ffmpeg -v error -y -f concat -safe 0 -i "$list" -c copy "$media/hour.part.mp4"
  mv "$media/hour.part.mp4" "$media/h264-1080p-g250-hour.mp4"
  rm -f "$list"
fi
bench=build-bench/bench/thumbnails/bench_thumbnails
modes=("$@")
[ ${#modes[@]} -eq 0 ] && modes=(latency scrub memory)
for mode in "${modes[@]}"; do
  case $mode in
  latency)
    QT_QPA_PLATFORM=offscreen "$bench" latency "$media/h264-1080p-g250.mp4" 20
    QT_QPA_PLATFORM=offscreen "$bench" latency "$media/rv20-720p-g250.rm" 20 ;;
  scrub)
    QT_QPA_PLATFORM=xcb tests/with-xvfb.sh "$bench" scrub "$media/h264-1080p-g250.mp4" 20 ;;
  memory)
    QT_QPA_PLATFORM=offscreen "$bench" memory "$media/h264-1080p-g250-hour.mp4" 150 ;;
  esac
done
