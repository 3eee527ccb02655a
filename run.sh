#!/usr/bin/env bash
# Set up, build, then start Kiwa. Without a display a virtual X server is started first.
# Arguments go to the client, e.g. ./run.sh --api-base-url http://127.0.0.1:8080
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target kiwa

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=":${KIWA_XVFB_DISPLAY:-77}"
  echo "run.sh: no display found; starting a virtual X server (Xvfb) on $display"
  Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
fi
exec_status=0
build/kiwa "$@" || exec_status=$?
exit $exec_status
