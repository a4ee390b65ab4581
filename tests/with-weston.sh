#!/bin/sh
# Runs a command as a native Wayland client of weston, which draws its output into a window
# on $DISPLAY: run it under `KES_WM=none tests/with-xvfb.sh`, so that window lies at 0,0,
# the X screen's pixels are the output's, and xdotool's pointer is the one weston gives its
# clients. The Wayland socket lives in a runtime folder of its own.
set -eu
dir=$(mktemp -d)
chmod 700 "$dir"
weston=""
cleanup() {
    [ -z "$weston" ] || kill "$weston" 2>/dev/null || true
    [ -z "$weston" ] || wait "$weston" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config" \
    weston --backend=x11-backend.so --width=1280 --height=1024 --socket=kes-wayland \
    --idle-time=0 --no-config >"$dir/weston.log" 2>&1 &
weston=$!
. "$(dirname "$0")/wait-until.sh"
wait_until "with-weston.sh: weston" "$weston" "$dir/weston.log" test -S "$dir/kes-wayland"
export XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY=kes-wayland KES_WESTON_PID="$weston"
"$@"
