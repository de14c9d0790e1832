#!/usr/bin/env bash
# Saves a picture of the multi-slot manager while the second of three marked
# slots runs into the folder given (default build/screenshots/multislots),
# drawn by the manager's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/multislots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" transfer_all_tests \
    --gtest_filter='MultiSlots.Pictures*'
echo "screenshots: $out"
ls -1 "$out"
