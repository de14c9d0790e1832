#!/usr/bin/env bash
# Saves pictures of the stage controller (position marker and user-limit
# outline) and of the position memory, taken on a virtual X display, to the
# two files given (default build/screenshots/stage-controller.png and
# build/screenshots/position-memory.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
controller="${1:-$build/screenshots/stage-controller.png}"
memory="${2:-$build/screenshots/position-memory.png}"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$controller")" "$(dirname "$memory")"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$build/stage_tests" --kyr-helper=stage_pictures "$controller" "$memory" -platform xcb
echo "screenshots: $controller $memory"
