#!/usr/bin/env bash
# Saves pictures of the wafer map control (a notched wafer with selected
# dies, defects coloured by size, the alignment dies, the cross and the hover
# box; a square sample) into the folder given (default
# build/screenshots/map), drawn by the map tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/map}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" linkage_map_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
