#!/usr/bin/env bash
# Saves a picture of the sample position view in the middle of a robot
# loader load (the transfer arm on its way into the main chamber), taken on a
# virtual X display, to the file given (default build/screenshots/robot-load.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/robot-load.png}")"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
unset QT_QPA_PLATFORM
KYR_ROBOT_SCREENSHOT="$out" xvfb-run -a -s "-screen 0 1280x800x24" "$build/transfer_robot_tests" \
    --gtest_filter='RobotLoader.ALoadFromASlotReachesTheMainChamberAndTheUnloadReturnsIt' -platform xcb
echo "screenshot: $out"
