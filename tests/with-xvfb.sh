#!/bin/sh
# Runs a command on a private Xvfb. Xvfb chooses a free display itself (-displayfd), so
# tests started side by side never share a server, as they could with xvfb-run -a. It
# never resets: a client connecting just as the last one left would find no server.
set -eu
fifo_dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" &
xvfb=$!
read -r number <"$fifo_dir/display"
DISPLAY=":$number" "$@"
