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

# Made for Debian 12 with apt: elsewhere the packages and their names differ.
if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/install-deps.sh: this system has no dpkg and apt." >&2
  echo "The scripts are made for Debian 12; elsewhere, install what the packages above" >&2
  echo "hold by the system's own means and build by hand (docs/architecture.md)." >&2
  exit 1
fi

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
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "tools/install-deps.sh: these Debian packages are missing:" >&2
    echo "  ${missing[*]}" >&2
    echo "Installing them needs root, and this user is not root and has no sudo." >&2
    echo "As root (su -), run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "then run this command again." >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
