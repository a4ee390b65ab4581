#!/usr/bin/env bash
# The clips bench_viewer reads: each frame carries its own number in 16 cells across the
# picture's top half (yellow a one bit, blue a zero), over moving test pictures below, so
# a decoder has real work. Key frames every 2 s, as common files have them.
# usage: make_clips.sh FOLDER   (clips already there are kept)
set -euo pipefail
dir=$1
mkdir -p "$dir"

# clip NAME WIDTH HEIGHT SECONDS VIDEO-OPTIONS... -- AUDIO-OPTIONS...
clip() {
    local name=$1 w=$2 h=$3 seconds=$4
    shift 4
    [ -s "$dir/$name" ] && return
    local video=() audio=()
    while [ "$1" != "--" ]; do video+=("$1"); shift; done
    shift
    audio=("$@")
    local bit="mod(floor(N/pow(2,X+8*Y)),2)"
    local code="color=c=black:s=8x2:r=25:d=$seconds,format=gbrp"
    code+=",geq=r='255*$bit':g='255*$bit':b='255*(1-$bit)'"
    code+=",scale=$w:$((h / 2)):flags=neighbor[code]"
    local picture="testsrc2=s=${w}x$((h / 2)):r=25:d=$seconds[picture]"
    ffmpeg -v error -y -f lavfi -i "$code;$picture;[code][picture]vstack" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        "${video[@]}" -g 50 -pix_fmt yuv420p "${audio[@]}" "$dir/.$name" </dev/null
    mv "$dir/.$name" "$dir/$name"
}

clip c1080.mp4 1920 1080 62 -c:v libx264 -preset veryfast -crf 23 -- -c:a aac -f mp4
clip c720.mp4 1280 720 62 -c:v libx264 -preset veryfast -crf 23 -- -c:a aac -f mp4
clip c480.avi 640 480 12 -c:v mpeg4 -q:v 4 -- -c:a libmp3lame -f avi

# 5,000 file arguments: the 640x480 clip first, then 4,999 more names for the playlist.
if [ ! -e "$dir/many/4999.avi" ]; then
    mkdir -p "$dir/many"
    for i in $(seq 1 4999); do ln -sf ../c480.avi "$dir/many/$i.avi"; done
fi
