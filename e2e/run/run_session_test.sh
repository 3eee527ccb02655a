#!/usr/bin/env bash
# The pieces ./run.sh starts for a person on a machine without a desktop session: the private keyring
# is the default one and unlocked without a prompt, it stays so across restarts, and a second start
# reuses the running bus and service instead of failing on a taken port.
# Also: the programs ./run.sh starts are the ones the build makes (checked when the build is the
# checkout's own build folder, the one ./run.sh uses).
# Usage: run_session_test.sh KIWA_SERVICE_BINARY KIWA_BINARY
set -uo pipefail
service_binary=$1
client_binary=${2:-}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/scripts/private-session.sh"
source "$here/scripts/local-service.sh"

work="$(mktemp -d)"
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
check() { # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAILED: $1: expected '$2', got '$3'"; fi
}

secrets() { gdbus call --session --dest org.freedesktop.secrets "$@" 2>&1; }
default_collection() {
  secrets --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias default |
    sed -E "s/^\(objectpath '([^']*)',\)$/\1/"
}
locked() {
  secrets --object-path "$1" --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked |
    sed -E 's/^\(<(true|false)>,\)$/\1/'
}

# A fresh folder: a default keyring exists at once and is unlocked (nothing will ask for a password).
unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
kiwa_private_bus "$work/data"
started+=("$KIWA_BUS_STARTED_PID")
check "a bus is started" yes "$([ -n "$KIWA_BUS_STARTED_PID" ] && echo yes)"
collection="$(default_collection)"
check "a default keyring exists" yes "$([ "$collection" != / ] && [ -n "$collection" ] && echo yes)"
check "the default keyring is unlocked" false "$(locked "$collection")"
check "the unlock secret is private" 600 "$(stat -c %a "$work/data/keyring/unlock")"

# A second start while the first runs reuses its bus.
first_bus=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
kiwa_private_bus "$work/data"
check "a second start reuses the bus" "$first_bus|" "$DBUS_SESSION_BUS_ADDRESS|$KIWA_BUS_STARTED_PID"

# After the bus is gone, the next start unlocks the same keyring again.
kill "${started[0]}"; sleep 0.5
unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
kiwa_private_bus "$work/data"
started+=("$KIWA_BUS_STARTED_PID")
check "a restart starts a new bus" yes "$([ "$DBUS_SESSION_BUS_ADDRESS" != "$first_bus" ] && echo yes)"
check "the restarted keyring is the same default" "$collection" "$(default_collection)"
check "the restarted keyring is unlocked" false "$(locked "$collection")"

# The service: started on a free port when the wanted one is taken by someone else, reused by a second
# start for the same folder.
"$service_binary" --db :memory: --port 0 >"$work/other.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/other.log" && break; sleep 0.1; done
taken="$(sed -nE 's/.*listening on http:\/\/127\.0\.0\.1:([0-9]+).*/\1/p' "$work/other.log" | head -1)"
kiwa_local_service "$work/data" "$service_binary" "$taken"
started+=("$KIWA_SERVICE_STARTED_PID")
first_port=$KIWA_SERVICE_PORT_IN_USE
check "a taken port is passed over" yes "$([ -n "$first_port" ] && [ "$first_port" != "$taken" ] && echo yes)"
check "the service answers" yes "$(kiwa_port_answers "$first_port" && echo yes)"
kiwa_local_service "$work/data" "$service_binary" "$taken"
check "a second start reuses the service" "$first_port|" "$KIWA_SERVICE_PORT_IN_USE|$KIWA_SERVICE_STARTED_PID"

# A port held by a socket that does not listen (as a connection's own port is) answers nobody, yet
# the service cannot have it: it is passed over as well.
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1], flush=True); time.sleep(60)' \
  >"$work/held" &
started+=($!)
for _ in $(seq 100); do [ -s "$work/held" ] && break; sleep 0.1; done
held="$(cat "$work/held")"
KIWA_SERVICE_PORT_IN_USE=""
mkdir -p "$work/held-data"
kiwa_local_service "$work/held-data" "$service_binary" "$held"
started+=("${KIWA_SERVICE_STARTED_PID:-}")
check "a port held without listening is passed over" yes \
  "$([ -n "$held" ] && [ -n "$KIWA_SERVICE_PORT_IN_USE" ] && [ "$KIWA_SERVICE_PORT_IN_USE" != "$held" ] && echo yes)"

# ./run.sh names its programs relative to the checkout: build/service/kiwa-service and build/kiwa.
if [[ "$client_binary" == "$here/build/"* ]]; then
  started_client="$(grep -oE '^build/[^ ]+' "$here/run.sh" | head -1)"
  started_service="$(grep -oE 'build/service/[^ ]+' "$here/run.sh" | head -1)"
  check "run.sh starts the client the build makes" "$(readlink -f "$client_binary")" \
    "$(readlink -f "$here/$started_client")"
  check "run.sh starts the service the build makes" "$(readlink -f "$service_binary")" \
    "$(readlink -f "$here/$started_service")"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
