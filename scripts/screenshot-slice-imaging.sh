#!/usr/bin/env bash
# Saves pictures of the monitor review, the monitoring properties and the
# Rad & Idu utility (after a search on simulated SEM pictures of a milled
# area) into the folder given (default build/screenshots/slice-imaging),
# drawn by the processing view's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/slice-imaging}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" process_view_tests \
    --gtest_filter='CutSeeUtilityTest.Pictures*'
echo "screenshots: $out"
ls -1 "$out"
