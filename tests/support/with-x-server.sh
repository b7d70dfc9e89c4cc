#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb), with the screen that the
# window pictures are taken on, and on a private D-Bus session bus.
#
#   with-x-server.sh COMMAND [ARGS...]
#
# The server picks a free display number itself and writes it once it takes
# connections (-displayfd). xvfb-run -a picks the number from the lock files
# before starting its server instead; with many tests starting at once two of
# them could settle on one number, and a client then met the other run's
# server and was refused.
set -euo pipefail
. "$(dirname "$0")/private-bus.sh"

root=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$root"
}
trap cleanup EXIT

# The server admits only holders of this run's cookie. The number is not
# known before the server starts, so the entry names no display and no
# address (the wildcard family), which the server and its clients both take.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
protocol=$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
export XAUTHORITY=$root/Xauthority
echo "ffff 0000  0000  0012 $protocol 0010 $cookie" | xauth -q -f "$XAUTHORITY" nmerge - 2>/dev/null

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -auth "$XAUTHORITY" \
  3>"$root/display" 2>"$root/server.log" &
server=$!
for _ in $(seq 1 1200); do
  if grep -q '^[0-9]' "$root/display" 2>/dev/null; then
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-x-server: Xvfb ended before taking connections:" >&2
    cat "$root/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(head -n1 "$root/display" | tr -dc 0-9)
if [ -z "$number" ]; then
  echo "with-x-server: Xvfb did not name its display" >&2
  exit 1
fi
export DISPLAY=:$number

# Without a session bus, libdbus would start one tied to the display
# (dbus-launch --autolaunch) that can activate the machine's services, the
# accessibility bus among them.
write_private_bus_config "$root" "$root/bus.conf"
status=0
dbus-run-session --config-file="$root/bus.conf" -- "$@" || status=$?
exit "$status"
