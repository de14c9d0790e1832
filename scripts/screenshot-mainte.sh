#!/usr/bin/env bash
# Saves pictures of the maintenance window after an engineer's login (the
# etch/depo page) and after the login of an operator without access switches
# (the optics page) into the folder given (default build/screenshots/mainte),
# drawn by the window's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/mainte}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" maintenance_mainte_tests \
    --gtest_filter='MainteWindow.Picture*'
echo "screenshots: $out"
ls -1 "$out"
