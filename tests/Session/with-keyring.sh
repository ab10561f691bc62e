#!/bin/sh
# Runs a test inside a D-Bus session of its own with a fresh GNOME keyring (Secret Service) that is unlocked with
# a throw-away password, so that keyring tests never see the user's keyring and can run side by side.
set -eu

for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with-keyring: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/data" "$home/runtime" "$home/config"
# Nothing may lead the daemon to the user's own keyring.
unset GNOME_KEYRING_CONTROL GNOME_KEYRING_PID SSH_AUTH_SOCK
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"

status=0
dbus-run-session -- sh -c '
    # An empty password makes every write fail.
    printf "kovra-test" | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null
    exec "$@"
' with-keyring "$@" || status=$?
exit "$status"
