#!/usr/bin/env bash
# Saves pictures of the recipe planning window (the recipe-property page and
# the stepping page of a 3 x 3 Step Repeat recipe) and of the recipe dialog
# with a recipe group chosen into the folder given (default
# build/screenshots/recipe-planning), drawn by the windows' tests on a virtual
# X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/recipe-planning}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" autoproc_all_tests \
    --gtest_filter='*PlanningPictures*:*RecipeDialogPictures*'
echo "screenshots: $out"
ls -1 "$out"
