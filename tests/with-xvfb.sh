#!/bin/sh
# Runs a command on a private Xvfb with openbox managing its windows, so the program sees
# a frame, a title bar and a window manager's placing and stacking, as users' desktops
# give. KES_WM=icewm chooses icewm instead: a thicker frame and a taskbar of its own;
# KES_WM=none no window manager at all (for a Wayland compositor's window at 0,0). Xvfb chooses a free display itself (-displayfd), so tests started side by side
# never share a server, as they could with xvfb-run -a. It never resets: a client
# connecting just as the last one left would find no server.
set -eu
fifo_dir=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
    [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
    [ -z "$wm" ] || wait "$wm" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
    rm -rf "$fifo_dir"
}
trap cleanup EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" &
xvfb=$!
read -r number <"$fifo_dir/display"
export DISPLAY=":$number"
wm_name=${KES_WM:-openbox}
# The window manager's own files stay out of the user's home.
case $wm_name in
openbox)
    XDG_CONFIG_HOME="$fifo_dir/config" XDG_CACHE_HOME="$fifo_dir/cache" \
        openbox --sm-disable >"$fifo_dir/wm.log" 2>&1 &
    ;;
icewm)
    ICEWM_PRIVCFG="$fifo_dir/icewm" XDG_CONFIG_HOME="$fifo_dir/config" \
        icewm >"$fifo_dir/wm.log" 2>&1 &
    ;;
none) ;;
*)
    echo "with-xvfb.sh: no window manager called $wm_name" >&2
    exit 2
    ;;
esac
if [ "$wm_name" = none ]; then
    "$@"
    exit
fi
wm=$!
# Managing, once it has announced itself on the root window.
managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
. "$(dirname "$0")/wait-until.sh"
wait_until "with-xvfb.sh: $wm_name" "$wm" "$fifo_dir/wm.log" managing
"$@"
