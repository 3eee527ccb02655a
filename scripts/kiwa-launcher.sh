#!/bin/sh
# Kiwa's launcher, installed as <root>/kiwa beside <root>/current (the installed version) and
# <root>/versions/. It starts the version `current` names, so after an update the next start (and
# the update's own restart) runs the new one.
root=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd -P) || exit 1
KIWA_INSTALL_ROOT=$root
KIWA_LAUNCHER=$root/$(basename -- "$0")
export KIWA_INSTALL_ROOT KIWA_LAUNCHER
exec "$root/current/bin/kiwa" "$@"
