#!/usr/bin/env bash
# Sourced by run.sh: a private session bus with a gnome-keyring credential store, for machines without
# a desktop session (a virtual X server, a fresh account). The keyring lives in the given folder, away
# from the user's own keyrings, and is created and unlocked without a prompt: its unlock secret is
# random per keyring and readable by this user only.
#
#   kiwa_private_bus DIR   reuses the bus recorded in DIR/bus.env when it still answers, else starts one
#                          with its keyring in DIR/keyring; exports DBUS_SESSION_BUS_ADDRESS and sets
#                          KIWA_BUS_STARTED_PID to the new bus's pid (empty when an existing one is reused)

kiwa_bus_answers() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

kiwa_private_bus() {
  local dir=$1 keyring_home="$1/keyring" secret
  KIWA_BUS_STARTED_PID=""
  if [ -f "$dir/bus.env" ]; then
    # shellcheck disable=SC1091
    source "$dir/bus.env"
    if kill -0 "${DBUS_SESSION_BUS_PID:-0}" 2>/dev/null && kiwa_bus_answers; then
      export DBUS_SESSION_BUS_ADDRESS
      return 0
    fi
    unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
  fi
  mkdir -p "$keyring_home"
  chmod 700 "$dir" "$keyring_home"
  if [ ! -s "$keyring_home/unlock" ]; then
    (umask 077 && head -c 32 /dev/urandom | base64 | tr -d '\n=' >"$keyring_home/unlock")
  fi
  eval "$(dbus-launch --sh-syntax)"
  export DBUS_SESSION_BUS_ADDRESS
  secret="$(cat "$keyring_home/unlock")"
  # An empty password would leave no default keyring, and the first stored secret would then ask
  # for a password for a new one.
  eval "$(printf '%s' "$secret" | XDG_DATA_HOME="$keyring_home" \
    gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  (umask 077 && printf 'DBUS_SESSION_BUS_ADDRESS=%q\nDBUS_SESSION_BUS_PID=%q\n' \
    "$DBUS_SESSION_BUS_ADDRESS" "$DBUS_SESSION_BUS_PID" >"$dir/bus.env")
  KIWA_BUS_STARTED_PID=$DBUS_SESSION_BUS_PID
}
