#!/usr/bin/env bash
# Saves pictures of both strips' adjust menus, the map page's menu, the main
# window with its image-save row and the side panel's "Dual Scan" page, taken
# on a virtual X display, into the folder given (default build/screenshots/menus).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/menus}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
unset QT_QPA_PLATFORM
KYR_SCREENSHOT_DIR="$out" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/shell_menus_tests" \
    --gtest_filter='Menus.PicturesOfTheStripsMenusAndTheDualScanPage' -platform xcb
echo "screenshots: $out"
