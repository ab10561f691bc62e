#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Kovra need, only when one is missing.
set -euo pipefail

packages=(
    build-essential pkg-config cmake ninja-build
    qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6network6 libqt6test6 libqt6dbus6
    # The widgets; their tests run on the offscreen platform (in libqt6gui6) and draw text with DejaVu.
    libqt6gui6 libqt6widgets6 fonts-dejavu-core
    # Qt's Gui package looks for xkbcommon's headers when the build is configured; without them it reports
    # "Could NOT find XKB" (Kovra itself does not use it).
    libxkbcommon-dev
    # A full freedesktop icon theme, set as Qt's fallback theme: without a desktop theme the style's few
    # stand-in icons would give different meanings one picture. Most of its icons are SVG: Qt's SVG icon engine.
    adwaita-icon-theme libqt6svg6
    qcoro-qt6-dev
    libsimdjson-dev
    qtkeychain-qt6-dev
    # QtKeychain loads libsecret at run time; the keyring test runs its own D-Bus session and keyring daemon.
    libsecret-1-0 gnome-keyring dbus
    libicu-dev
    libbenchmark-dev
    openssl
    tzdata
    # Global hot key (xcb key grabs), launcher badge (D-Bus); the X11 tests run under Xvfb and type through XTEST,
    # and the installed desktop entry is validated.
    libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev xvfb xauth desktop-file-utils
    # make fuzz: clang, libFuzzer and the clang sanitizer run-times (not pulled in without recommended packages),
    # and llvm-symbolizer for readable sanitizer stacks.
    clang libclang-rt-14-dev llvm
    # Optimised builds link kovra with lld 16, which lays out start-up's functions side by side and packs the
    # relative relocations (src/CMakeLists.txt).
    lld-16
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
