#!/bin/sh
# Runs a command as a native Wayland client of weston, which draws its output into a
# window of a private Xvfb. No X window manager runs there, so weston's window lies at 0,0:
# the X screen's pixels are the output's, and xdotool's pointer is the one weston gives
# its clients. The Wayland socket lives in a runtime folder of its own.
set -eu
dir=$(mktemp -d)
chmod 700 "$dir"
xvfb=""
weston=""
cleanup() {
    [ -z "$weston" ] || kill "$weston" 2>/dev/null || true
    [ -z "$weston" ] || wait "$weston" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" &
xvfb=$!
read -r number <"$dir/display"
export DISPLAY=":$number"
XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config" \
    weston --backend=x11-backend.so --width=1280 --height=1024 --socket=kes-wayland \
    --idle-time=0 --no-config >"$dir/weston.log" 2>&1 &
weston=$!
tries=0
until [ -S "$dir/kes-wayland" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$weston" 2>/dev/null; then
        echo "with-weston.sh: weston did not start" >&2
        cat "$dir/weston.log" >&2
        exit 1
    fi
    sleep 0.05
done
export XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY=kes-wayland KES_WESTON_PID="$weston"
"$@"
