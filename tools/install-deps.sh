#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests and the
# benchmarks need. Safe to run again: it only calls apt when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools
  libqt5sql5-sqlite libsqlite3-dev qt5-image-formats-plugins
  libqscintilla2-qt5-dev
  libprotobuf-dev protobuf-compiler
  liblua5.3-dev lua5.3
  lua-socket lua-socket-dev lua-lpeg lua-sec
  libquazip1-qt5-dev zlib1g-dev
  libuchardet-dev uchardet
  libxcb1-dev libqt5x11extras5-dev
  exuberant-ctags adb
  xvfb xauth openbox
  fonts-wqy-microhei fonts-dejavu-core
  nlohmann-json3-dev rapidjson-dev
  clang libclang-rt-14-dev
  libopencv-core-dev
  zip unzip sqlite3
  locales qttranslations5-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
