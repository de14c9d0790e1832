#!/usr/bin/env bash
# Installs, when missing, every Debian package the build, the program and the tests need.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache git lld
  qt6-base-dev libqt6sql6-sqlite qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev
  libopencv-core-dev libopencv-imgproc-dev
  libjpeg62-turbo-dev libtiff-dev libcurl4-openssl-dev libsodium-dev libsqlite3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  # Without a display the run command serves the screen through Qt's VNC
  # platform, and as a web page through noVNC and websockify.
  qt6-qpa-plugins novnc websockify
  # Liberation Sans has the metrics of Arial, the windows' font, so captions fit as laid out.
  fonts-liberation
  poppler-utils
  # A real FTP server for the tests of the program's FTP clients.
  python3-pyftpdlib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
