#!/usr/bin/env bash
# Saves a picture of each step of an operator's day on the shipped machine
# (start, login, both beams up, live pictures of each beam on each strip,
# zoom, focus, stage move, photos saved from each screen, the store after a
# restart, the milled box, a defect visited, a pitch measured, a recipe run,
# logout and the beam stopped before exit): the whole of one virtual X
# screen of 2560 x 1440 (no window manager), taken while the operator-day
# test program runs, into the folder given (default
# build/screenshots/operator-day). The program takes the screen's top left
# and top right 1280 x 1024 for its two monitors.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/operator-day}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" KYR_XVFB_SCREEN=2560x1440x24 kyr_run_on_xvfb "$here" "$build" shell_tests \
    --gtest_filter='OperatorDay.*:OperatorMeasure.*:OperatorRecipe.*'
echo "screenshots: $out"
ls -1 "$out"
