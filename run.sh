#!/usr/bin/env bash
# Set up, build, then start the local Kiwa service (demo world) and Kiwa against it.
# Without a display a virtual X server is started; without a session bus and credential store, a
# private bus with gnome-keyring is started so the session survives restarts of the client.
# Arguments go to the client. KIWA_SERVICE_PORT picks the service port (default 8787);
# KIWA_API_BASE_URL=... skips the local service and uses that one instead.
set -euo pipefail
cd "$(dirname "$0")"
# Compiler cache hits across checkouts in other folders (a fresh clone reuses an earlier build's work).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target kiwa kiwa-service

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=":${KIWA_XVFB_DISPLAY:-77}"
  echo "run.sh: no display found; starting a virtual X server (Xvfb) on $display"
  Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "run.sh: no session bus; starting a private one with a gnome-keyring credential store"
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
fi

mkdir -p .run-data
client_args=()
if [ -z "${KIWA_API_BASE_URL:-}" ]; then
  port="${KIWA_SERVICE_PORT:-8787}"
  build/service/kiwa-service --seed demo --db .run-data/kiwa-service.db --port "$port" \
    >.run-data/kiwa-service.log 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "listening on" .run-data/kiwa-service.log && break; sleep 0.1; done
  if ! grep -q "listening on" .run-data/kiwa-service.log; then
    echo "run.sh: kiwa-service did not start:" >&2
    cat .run-data/kiwa-service.log >&2
    exit 1
  fi
  grep -E "listening on|demo sign-in" .run-data/kiwa-service.log | sed 's/^/run.sh: /'
  echo "run.sh: service log: .run-data/kiwa-service.log"
  client_args=(--api-base-url "http://127.0.0.1:$port" --ws-url "ws://127.0.0.1:$port/ws")
fi

status=0
build/kiwa "${client_args[@]}" "$@" || status=$?
exit $status
