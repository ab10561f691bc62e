#!/bin/bash
# The kovra program itself, inside a D-Bus session of its own (run under dbus-run-session), over empty data,
# config and cache folders: it starts on the offscreen platform and stays up, a second start hands over to it and
# ends with status 0, and SIGTERM ends it with status 0.
set -u
exe=$1
tmp=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
export QT_QPA_PLATFORM=offscreen
mkdir -p "$tmp/run" && chmod 700 "$tmp/run"

holds_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:at.vestrel.kovra 2>/dev/null | grep -q 'boolean true'
}

"$exe" &
pid=$!
for _ in $(seq 1 600); do
    holds_name && break
    kill -0 "$pid" 2>/dev/null || fail "kovra ended at start"
    sleep 0.1
done
holds_name || fail "kovra never took its name on the bus"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "kovra did not stay up"

timeout 120 "$exe"
rc=$?
[ "$rc" -eq 0 ] || fail "the second start ended with status $rc"
kill -0 "$pid" 2>/dev/null || fail "the first kovra ended when the second started"

kill -TERM "$pid"
wait "$pid"
rc=$?
pid=
[ "$rc" -eq 0 ] || fail "SIGTERM ended kovra with status $rc"
echo "PASS: kovra starts, hands over to the running one and quits on SIGTERM"
