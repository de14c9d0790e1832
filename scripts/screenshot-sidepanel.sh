#!/usr/bin/env bash
# Saves pictures of the side panel beside the main window's strip on two
# monitors of 1280 x 1024 (one virtual X screen of 2560 x 1024 taken for the
# two), the whole screen and each strip, into the folder given (default
# build/screenshots/sidepanel).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/sidepanel}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 2560x1024x24" "$build/shell_sidepanel_tests" --kyr-helper=side_panel_picture "$out" -platform xcb
echo "screenshots: $out/side-panel-two-monitors.png $out/side-panel.png $out/main-strip.png"
