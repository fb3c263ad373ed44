#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
    qt6-base-dev qt6-declarative-dev qt6-svg-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
    qml6-module-qttest
    qcoro-qt6-dev nlohmann-json3-dev libcurl4-openssl-dev libxcb1-dev
    qtkeychain-qt6-dev gnome-keyring libsecret-tools dbus dbus-x11
    libgif-dev libcpp-httplib-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool trayer openbox at-spi2-core python3 python3-pyatspi imagemagick ccache
    fonts-inter fonts-noto-core fonts-quicksand fonts-jetbrains-mono
    libxcb-shape0-dev libxcb-xfixes0-dev xcompmgr wmctrl libxrandr2
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd=(env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q
    "${cmd[@]}"
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -q
    sudo "${cmd[@]}"
else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && ${cmd[*]}" >&2
    exit 1
fi
