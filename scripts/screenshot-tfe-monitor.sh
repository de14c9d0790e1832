#!/usr/bin/env bash
# Saves a picture of the field-emission monitor over a day of the simulated
# gun's log into the folder given (default build/screenshots/tfe-monitor),
# drawn by the monitor's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/tfe-monitor}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" columns_tfe_tests \
    --gtest_filter='TfeMonitorForm*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
