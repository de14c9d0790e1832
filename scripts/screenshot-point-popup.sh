#!/usr/bin/env bash
# Saves pictures of the plan grid's point popup of the auto execution window
# (with its "Sequence Modification" sub-menu open) into the folder given
# (default build/screenshots/point-popup), drawn by the window's tests on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/point-popup}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" autoproc_all_tests \
    --gtest_filter='Modification.Pictures*'
echo "screenshots: $out"
ls -1 "$out"
