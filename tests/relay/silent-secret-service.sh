#!/usr/bin/env bash
# Runs a command on a private session bus whose Secret Service is "activated" but never answers,
# as a keyring stuck behind an unlock prompt would be.
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/tm-silent-bus-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/services"
cat >"$dir/silent" <<'SH'
#!/bin/sh
exec sleep 10 </dev/null >/dev/null 2>&1
SH
chmod +x "$dir/silent"
cat >"$dir/services/org.freedesktop.secrets.service" <<SERVICE
[D-BUS Service]
Name=org.freedesktop.secrets
Exec=$dir/silent
SERVICE
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir</listen>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export TM_EXPECT_SILENT_SECRET_SERVICE=1
dbus-run-session --config-file="$dir/bus.conf" -- "$@"
