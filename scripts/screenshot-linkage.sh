#!/usr/bin/env bash
# Saves pictures of the linkage window (the data page with a notch wafer read
# from an inspection tool's file, the coarse- and fine-alignment pages) into the
# folder given (default build/screenshots/linkage), drawn by the window's
# tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/linkage}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" linkage_window_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
