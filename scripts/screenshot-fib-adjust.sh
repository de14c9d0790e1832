#!/usr/bin/env bash
# Saves pictures of the FIB Adjust window's pages and the Optics Adjust
# window's steps into the folder given (default build/screenshots/fib-adjust),
# drawn by the ion column's tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/fib-adjust}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" columns_fib_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
