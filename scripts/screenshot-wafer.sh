#!/usr/bin/env bash
# Saves a picture of the sample loader view in the middle of a wafer load
# (the sample on the holder in the sub chamber, on its way to the main
# chamber), taken on a virtual X display, to the file given (default
# build/screenshots/wafer-load.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/wafer-load.png}")"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
unset QT_QPA_PLATFORM
KYR_WAFER_SCREENSHOT="$out" xvfb-run -a -s "-screen 0 1280x800x24" "$build/transfer_wafer_tests" \
    --gtest_filter='SampleLoader.TheViewsLoadRunsTheCommandersLoadAndShowsItsSteps' -platform xcb
echo "screenshot: $out"
