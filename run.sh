#!/usr/bin/env bash
# Set up, build, then start the local Kiwa service (demo world) and Kiwa against it.
# Without a display a virtual X server is started; without a session bus and credential store, a
# private bus with gnome-keyring is started so the session survives restarts of the client.
# A second ./run.sh while one runs reuses its display, bus and service, and the second client hands
# over to the running one, which comes forward.
# Arguments go to the client. KIWA_SERVICE_PORT picks the service port (default 8787; another free
# port is taken when that one belongs to someone else); KIWA_API_BASE_URL=... skips the local service.
set -euo pipefail
cd "$(dirname "$0")"
# Compiler cache hits across checkouts in other folders (a fresh clone reuses an earlier build's work).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target kiwa kiwa-service

data="$PWD/.run-data"
mkdir -p "$data"
chmod 700 "$data"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

alive() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=":${KIWA_XVFB_DISPLAY:-77}"
  if xdpyinfo -display "$display" >/dev/null 2>&1; then
    echo "run.sh: no display found; using the virtual X server already on $display"
  else
    echo "run.sh: no display found; starting a virtual X server (Xvfb) on $display"
    Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  export DISPLAY="$display"
fi

# The private session bus and credential store. The keyring lives in .run-data, away from the user's
# own keyrings, and is created and unlocked without a prompt: its unlock secret is random per keyring
# and readable by this user only.
start_private_bus() {
  local keyring_home="$data/keyring" secret
  mkdir -p "$keyring_home"
  chmod 700 "$keyring_home"
  if [ ! -s "$keyring_home/unlock" ]; then
    (umask 077 && head -c 32 /dev/urandom | base64 | tr -d '\n=' >"$keyring_home/unlock")
  fi
  eval "$(dbus-launch --sh-syntax)"
  secret="$(cat "$keyring_home/unlock")"
  eval "$(printf '%s' "$secret" | XDG_DATA_HOME="$keyring_home" \
    gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  (umask 077 && printf 'export DBUS_SESSION_BUS_ADDRESS=%q DBUS_SESSION_BUS_PID=%q\n' \
    "$DBUS_SESSION_BUS_ADDRESS" "$DBUS_SESSION_BUS_PID" >"$data/bus.env")
  pids+=("$DBUS_SESSION_BUS_PID")
}

bus_answers() {
  DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-}" dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  DBUS_SESSION_BUS_PID=""
  [ -f "$data/bus.env" ] && source "$data/bus.env"
  if alive "$DBUS_SESSION_BUS_PID" && bus_answers; then
    echo "run.sh: using the private session bus of the Kiwa already running"
    export DBUS_SESSION_BUS_ADDRESS
  else
    echo "run.sh: no session bus; starting a private one with a gnome-keyring credential store"
    start_private_bus
  fi
fi

# True when something answers HTTP on the port.
answers() { curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$1/" 2>/dev/null; }

free_port() {
  local port=$1
  while answers "$port" || (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

start_service() {
  local port=$1
  build/service/kiwa-service --seed demo --db "$data/kiwa-service.db" --port "$port" \
    >"$data/kiwa-service.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do grep -q "listening on" "$data/kiwa-service.log" && break; sleep 0.1; done
  if ! grep -q "listening on" "$data/kiwa-service.log"; then
    echo "run.sh: kiwa-service did not start:" >&2
    cat "$data/kiwa-service.log" >&2
    exit 1
  fi
  printf '%s %s\n' "$pid" "$port" >"$data/kiwa-service.run"
  grep -E "listening on|demo sign-in" "$data/kiwa-service.log" | sed 's/^/run.sh: /'
  echo "run.sh: service log: $data/kiwa-service.log"
}

client_args=()
if [ -z "${KIWA_API_BASE_URL:-}" ]; then
  running_pid="" running_port=""
  [ -f "$data/kiwa-service.run" ] && read -r running_pid running_port <"$data/kiwa-service.run"
  if alive "$running_pid" && answers "$running_port"; then
    port="$running_port"
    echo "run.sh: using the local service already running for this folder on port $port"
  else
    wanted="${KIWA_SERVICE_PORT:-8787}"
    port="$(free_port "$wanted")"
    [ "$port" = "$wanted" ] || echo "run.sh: port $wanted is taken; the local service uses $port"
    start_service "$port"
  fi
  client_args=(--api-base-url "http://127.0.0.1:$port" --ws-url "ws://127.0.0.1:$port/ws")
fi

status=0
build/kiwa "${client_args[@]}" "$@" || status=$?
exit $status
