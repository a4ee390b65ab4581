# Sourced by the test wrappers (with-xvfb.sh, with-weston.sh): waits, 15 s at most, until a
# command succeeds while the process started for it lives; else says so with that
# process's log and ends the wrapper.
# usage: wait_until WHAT PID LOG COMMAND...
wait_until() {
    what=$1
    pid=$2
    log=$3
    shift 3
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "$what did not start" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.05
    done
}
