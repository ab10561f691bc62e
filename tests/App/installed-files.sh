#!/bin/sh
# Installs the build into a throw-away prefix and checks the desktop entry and the icon that docks look up.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop="$prefix/share/applications/at.vestrel.kovra.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/at.vestrel.kovra.svg"
test -f "$desktop" || { echo "missing $desktop" >&2; exit 1; }
test -s "$icon" || { echo "missing $icon" >&2; exit 1; }
desktop-file-validate "$desktop"
grep -qx 'Icon=at.vestrel.kovra' "$desktop" || { echo "the desktop entry names another icon" >&2; exit 1; }
echo "installed: $desktop, $icon"
