#!/usr/bin/env bash
# Saves pictures of the A-type column's windows with the simulated column
# running into the folder given (default build/screenshots/asem): the gun
# monitor over ten days, the hardware monitor's pages and the adjustment
# window's Column, Coefficient and EHT pages, the calibration wizard's Mag
# Adjust page beside the grid it draws on the SEM image, and the alignment
# pad, drawn by the column's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/asem}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" columns_asem_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
