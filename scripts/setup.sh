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
  # Without a display the run command runs the program on TigerVNC's Xvnc,
  # behind a password (vncpasswd), serves it as a web page through noVNC and
  # websockify, and finds taken ports with ss; its tests log in through the
  # web page in Chromium.
  tigervnc-standalone-server tigervnc-tools novnc websockify iproute2 chromium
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
