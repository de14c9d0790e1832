#!/usr/bin/env bash
# Saves pictures of "Save Wafer Information" and of the active die map while
# sub-dies are edited into the folder given (default
# build/screenshots/waferinfo), drawn by the wafer-information tests on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/waferinfo}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" linkage_waferinfo_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
