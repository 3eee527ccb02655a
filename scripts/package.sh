#!/usr/bin/env bash
# Makes Kiwa's Linux package: a gzip'd tar of an install folder (what `cmake --install` puts under a
# prefix, plus VERSION and the launcher), and its detached signature for the updater.
#
#   scripts/package.sh --key SECRET_KEY_FILE [--build DIR] [--version V] [--out DIR]
#   scripts/package.sh --key SECRET_KEY_FILE --from INSTALL_DIR --version V [--out DIR]
#
# Writes OUT/kiwa-V-linux-x86_64.tar.gz and OUT/kiwa-V-linux-x86_64.tar.gz.sig (the signature as the
# release manifest carries it). The key comes from `kiwa-release-sign keygen`; its public half is
# what the application is built with. Installing by hand: unpack into ROOT/versions/V, link
# ROOT/current to versions/V, and copy versions/V/kiwa-launcher to ROOT/kiwa.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
from=""
version=""
out="$here/dist"
key=""
signer=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --signer) signer=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$key" ] || { echo "--key is required (make one with kiwa-release-sign keygen)" >&2; exit 2; }
[ -n "$signer" ] || signer="$build/shell/kiwa-release-sign"
[ -x "$signer" ] || { echo "no release tool at $signer (build the kiwa-release-sign target)" >&2; exit 1; }
if [ -z "$version" ]; then
  version=$(sed -n 's/^project(kiwa_desktop VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt" | head -n1)
fi
[[ "$version" =~ ^[0-9]+(\.[0-9]+){1,3}$ ]] || { echo "not a version: '$version'" >&2; exit 2; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
if [ -n "$from" ]; then
  cp -a "$from/." "$staging/"
else
  cmake --install "$build" --prefix "$staging" >/dev/null
fi
[ -x "$staging/bin/kiwa" ] || { echo "the install folder has no executable bin/kiwa" >&2; exit 1; }
printf '%s\n' "$version" >"$staging/VERSION"
install -m 0755 "$here/scripts/kiwa-launcher.sh" "$staging/kiwa-launcher"

mkdir -p "$out"
package="$out/kiwa-$version-linux-x86_64.tar.gz"
tar --owner=0 --group=0 --numeric-owner -C "$staging" -czf "$package" .
"$signer" sign "$key" "$package" "kiwa $version linux-x86_64" >"$package.sig"
echo "$package"
