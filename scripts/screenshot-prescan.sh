#!/usr/bin/env bash
# Saves a picture of the "Photo Scan Properties" window (pre-scan settings
# and the photo-scan pages), taken on a virtual X display, to the folder
# given (default build/screenshots).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$build/shell_prescan_tests" --kyr-helper=prescan_picture \
    "$out/prescan.png" -platform xcb
echo "screenshot: $out/prescan.png"
