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
kyr_configure_normal "$here" "$build"
cmake --build "$build" --target linkage_map_tests -j "${KYR_JOBS:-2}"
mkdir -p "$out"
unset QT_QPA_PLATFORM
KYR_SCREENSHOT_DIR="$out" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/linkage_map_tests" \
    --gtest_filter='*Pictures*' -platform xcb
echo "screenshots: $out"
ls -1 "$out"
