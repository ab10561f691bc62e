#!/usr/bin/env bash
# Rewrites src/App/startup-symbols.txt: the functions of kovra that run from launch until shortly after the first
# list is painted, over the start-up benchmark's 10,000-task workspace. Optimised builds link kovra with these
# functions side by side, so that launching maps a small part of the program's code instead of nearly all of it.
#
# Run it after large changes to what start-up does (a stale list costs memory, never correctness), over the build
# folders whose kovra should match it: each optimisation level inlines differently, so the list is their union.
#   scripts/update-startup-symbols.sh [build folder...]     (default: build-bench and build, those that exist)
# Each folder needs kovra and bench/bench_startup built. Needs valgrind.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/src/App/startup-symbols.txt"
if [ $# -eq 0 ]; then
    for folder in "$root/build-bench" "$root/build"; do
        [ -x "$folder/src/kovra" ] && [ -x "$folder/bench/bench_startup" ] && set -- "$@" "$folder"
    done
fi
[ $# -gt 0 ] || { echo "no build folder with kovra and bench/bench_startup" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/symbols"

for folder in "$@"; do
    build=$(cd "$folder" && pwd)
    [ -d "$work/home" ] || KOVRA_STARTUP_HOME="$work/home" "$build/bench/bench_startup"
    # valgrind 3.19 cannot read the debug information lld writes for split DWARF: profile a copy without it (the
    # function names stay).
    mkdir -p "$work/src"
    objcopy --strip-debug "$build/src/kovra" "$work/src/kovra"
    # What follows the first paint (replies, timers, work on other threads) gets further in some runs than in
    # others: the list is what any of a few runs reached, each given ten seconds after the paint, as slowed down.
    for run in 1 2 3; do
        # As the start-up benchmark runs it: its own home, no desktop session, and the program ends after the list.
        (
            unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS \
                QT_QPA_PLATFORMTHEME
            export HOME="$work/home" QT_QPA_PLATFORM=offscreen KOVRA_EXIT_AFTER_FIRST_LIST_PAINT=10
            dbus-run-session -- valgrind --tool=callgrind --callgrind-out-file="$work/calls" --compress-strings=no \
                --compress-pos=no --demangle=no "$work/src/kovra" >/dev/null 2>&1
        )
        # Every named function of kovra itself that ran; callgrind marks repeated entries with a 'N suffix.
        awk '
            /^ob=/ { object = substr($0, 4) }
            /^fn=/ && object ~ /\/src\/kovra$/ {
                name = substr($0, 4); sub(/'"'"'[0-9]+$/, "", name)
                if (name !~ /^0x/) print name
            }
        ' "$work/calls" >>"$work/symbols"
    done
done

[ -s "$work/symbols" ] || { echo "no functions of kovra were recorded" >&2; exit 1; }
LC_ALL=C sort -u "$work/symbols" >"$out"
echo "$(wc -l <"$out") functions written to $out"
