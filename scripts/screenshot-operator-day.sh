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
#   scripts/screenshot-operator-day.sh --1080 [DIR]
# takes instead the day's steps on one monitor of 1920 x 1080 (both strips
# with their pictures side by side, each strip's buttons, a second login),
# on a virtual screen of that size, into build/screenshots/operator-day-1080
# by default.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
screen=2560x1440x24
filter='OperatorDay.*:OperatorMeasure.*:OperatorRecipe.*'
name=operator-day
if [ "${1:-}" = "--1080" ]; then
  shift
  screen=1920x1080x24
  filter='OperatorDayOn1080.*'
  name=operator-day-1080
fi
out="$(realpath -m "${1:-$build/screenshots/$name}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" KYR_XVFB_SCREEN="$screen" kyr_run_on_xvfb "$here" "$build" shell_tests \
    --gtest_filter="$filter"
echo "screenshots: $out"
ls -1 "$out"
