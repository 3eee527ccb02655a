#!/usr/bin/env bash
# Installs every Debian package the build, the tests and ./run.sh need, then the npm-provided
# assets (fonts, icon set). Idempotent and quick when everything is already present.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  # toolchain
  cmake ninja-build g++ ccache mold pkg-config git clang libclang-rt-14-dev
  # Qt 6.4 and the libraries we build on
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-httpserver-dev qt6-svg-dev qt6-multimedia-dev qt6-shadertools-dev
  qt6-image-formats-plugins
  # Qt's own texts (standard dialogs, text field menus) in Chinese
  qt6-translations-l10n
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-shapes qml6-module-qtquick-dialogs
  qml6-module-qttest qml6-module-qt-labs-platform qml6-module-qtmultimedia qml6-module-qtwebsockets
  libqt6sql6-sqlite libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libbrotli-dev libspdlog-dev libfmt-dev libsqlite3-dev
  libsodium-dev libqrencode-dev libzxing-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # headless display, session bus and credential store for run.sh and the tests
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-1-0 x11-utils libglib2.0-bin python3-minimal
  # a Chinese face for the zh-CN texts and an emoji face, on machines without them
  fonts-wqy-microhei fonts-noto-color-emoji
  curl ca-certificates
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ships with the machine's Node.js; Debian's npm conflicts with it, so only add it when absent.
if ! command -v npm >/dev/null 2>&1; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq nodejs npm >/dev/null
fi

# Third-party assets at pinned versions (package-lock.json), never committed.
if [ ! -f "$here/third_party_assets/node_modules/.installed" ] || \
   [ "$here/third_party_assets/package-lock.json" -nt "$here/third_party_assets/node_modules/.installed" ]; then
  (cd "$here/third_party_assets" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules/.installed)
fi
