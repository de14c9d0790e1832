#!/usr/bin/env bash
# Saves a picture of each step of an operator's first day on the shipped
# machine (start, login, both beams up, live pictures, zoom, focus, stage
# move, photos saved from each screen, the store after a restart, logout and
# the beam stopped before exit), taken on a virtual X display of two
# 1280 x 1024 monitors side by side while the operator-day test program runs,
# into the folder given (default build/screenshots/operator-day). Each
# picture shows the side panel, both screens' windows and the main window,
# with the step's own window beside them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/operator-day}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" KYR_XVFB_SCREEN=2560x1024x24 kyr_run_on_xvfb "$here" "$build" shell_operday_tests \
    --gtest_filter='OperatorDay.*'
echo "screenshots: $out"
ls -1 "$out"
