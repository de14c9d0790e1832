#!/usr/bin/env bash
# Saves pictures of the tool windows (FOV table, Fine Shift, ACB Target and
# the brightness chart with a histogram), taken on a virtual X display, into
# the folder given (default build/screenshots/toolwin).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/toolwin}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/shell_toolwin_tests" --kyr-helper=tool_windows_picture "$out" -platform xcb
echo "screenshots: $out"
