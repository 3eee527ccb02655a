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
cmake --preset dev -DKIWA_QML_CACHEGEN=ON >/dev/null
cmake --build --preset dev --target kiwa kiwa-service

data="$PWD/.run-data"
mkdir -p "$data"
chmod 700 "$data"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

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

# The private session bus and credential store, and the local service: see the two scripts.
source scripts/private-session.sh
source scripts/local-service.sh

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  kiwa_private_bus "$data"
  if [ -n "$KIWA_BUS_STARTED_PID" ]; then
    echo "run.sh: no session bus; started a private one with a gnome-keyring credential store"
    pids+=("$KIWA_BUS_STARTED_PID")
  else
    echo "run.sh: using the private session bus of the Kiwa already running"
  fi
fi

client_args=()
if [ -z "${KIWA_API_BASE_URL:-}" ]; then
  wanted="${KIWA_SERVICE_PORT:-8787}"
  kiwa_local_service "$data" build/service/kiwa-service "$wanted" || exit 1
  port=$KIWA_SERVICE_PORT_IN_USE
  if [ -n "$KIWA_SERVICE_STARTED_PID" ]; then
    pids+=("$KIWA_SERVICE_STARTED_PID")
    [ "$port" = "$wanted" ] || echo "run.sh: port $wanted is taken; the local service uses $port"
    grep -E "listening on|demo sign-in" "$data/kiwa-service.log" | sed 's/^/run.sh: /'
    echo "run.sh: service log: $data/kiwa-service.log"
  else
    echo "run.sh: using the local service already running for this folder on port $port"
  fi
  client_args=(--api-base-url "http://127.0.0.1:$port" --ws-url "ws://127.0.0.1:$port/ws")
fi

status=0
build/kiwa "${client_args[@]}" "$@" || status=$?
exit $status
