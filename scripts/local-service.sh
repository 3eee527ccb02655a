#!/usr/bin/env bash
# Sourced by run.sh: the local Kiwa service of one data folder, started once and reused.
#
#   kiwa_local_service DIR BINARY PORT   reuses the service recorded in DIR/kiwa-service.run when it
#                                        still answers; else starts BINARY (demo world, database in DIR)
#                                        on PORT, or on the next free port when PORT belongs to someone
#                                        else. Sets KIWA_SERVICE_PORT_IN_USE, and KIWA_SERVICE_STARTED_PID
#                                        to the new service's pid (empty when an existing one is reused).

kiwa_port_answers() { curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$1/" 2>/dev/null; }

kiwa_port_taken() { kiwa_port_answers "$1" || (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

kiwa_local_service() {
  local dir=$1 binary=$2 port=$3 pid="" recorded=""
  KIWA_SERVICE_STARTED_PID=""
  [ -f "$dir/kiwa-service.run" ] && read -r pid recorded <"$dir/kiwa-service.run"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && kiwa_port_answers "$recorded"; then
    KIWA_SERVICE_PORT_IN_USE=$recorded
    return 0
  fi
  # A port nobody answers on may still be held (by a socket that does not listen, or one that came
  # between the look and the start): the service then says so and the next port is tried.
  local attempts=0
  while :; do
    while kiwa_port_taken "$port"; do port=$((port + 1)); done
    # Support answers feedback a few seconds after each message, so "Contact us" can be tried out.
    "$binary" --seed demo --db "$dir/kiwa-service.db" --port "$port" --feedback-auto-reply 4000 \
      >"$dir/kiwa-service.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      grep -q "listening on" "$dir/kiwa-service.log" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    grep -q "listening on" "$dir/kiwa-service.log" && break
    kill "$pid" 2>/dev/null
    if grep -q "already in use" "$dir/kiwa-service.log" && [ $((attempts += 1)) -lt 20 ]; then
      port=$((port + 1))
      continue
    fi
    echo "kiwa-service did not start:" >&2
    cat "$dir/kiwa-service.log" >&2
    return 1
  done
  printf '%s %s\n' "$pid" "$port" >"$dir/kiwa-service.run"
  KIWA_SERVICE_PORT_IN_USE=$port
  KIWA_SERVICE_STARTED_PID=$pid
}
