#!/usr/bin/env bash
# Runs a command in a private D-Bus session with an unlocked gnome-keyring and a throw-away HOME,
# so keychain tests never see the user's own keyring.
set -euo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/tm-keyring-home-XXXXXX")
trap 'rm -rf "$home"' EXIT
runtime="$home/runtime"
mkdir -m 700 "$runtime"
export HOME="$home" XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$home/.local/share"
exec dbus-run-session -- sh -c 'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
