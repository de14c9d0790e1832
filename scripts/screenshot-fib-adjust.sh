#!/usr/bin/env bash
# Saves pictures of the FIB Adjust window's pages and the Optics Adjust
# window's steps into the folder given (default build/screenshots/fib-adjust),
# drawn by the ion column's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/fib-adjust}")"
source "$here/scripts/config.sh"
kyr_configure_normal "$here" "$build"
cmake --build "$build" --target columns_fib_tests -j "${KYR_JOBS:-2}"
mkdir -p "$out"
unset QT_QPA_PLATFORM
KYR_SCREENSHOT_DIR="$out" xvfb-run -a -s "-screen 0 1280x1024x24" "$build/columns_fib_tests" \
    --gtest_filter='*Pictures*' -platform xcb
echo "screenshots: $out"
ls -1 "$out"
