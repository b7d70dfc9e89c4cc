#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus with an unlocked gnome-keyring
# serving the Secret Service, in a temporary HOME and XDG data, config and
# runtime folders, so that the user's own keyring is never touched.
#
#   with-secret-service.sh COMMAND [ARGS...]
#
# The bus starts nothing on demand (no service folders), so a test that stops
# the keyring sees a bus without any Secret Service. OVIX_TEST_SECRET_ROOT
# names the temporary folder.
set -euo pipefail
. "$(dirname "$0")/private-bus.sh"

if [ "${1:-}" = --inside ]; then
  shift
  # The password of the login keyring; it unlocks the keyring made on first start.
  printf 'ovix-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 1 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      exec "$@"
    fi
    sleep 0.05
  done
  echo "with-secret-service: gnome-keyring did not come up" >&2
  exit 1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
write_private_bus_config "$root/runtime" "$root/bus.conf"
export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/runtime
export OVIX_TEST_SECRET_ROOT=$root
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_KEYRING_CONTROL
status=0
dbus-run-session --config-file="$root/bus.conf" -- bash "$0" --inside "$@" || status=$?
exit "$status"
