#!/usr/bin/env bash
# Saves pictures of the Ar Gun Adjust window's pages into the folder given
# (default build/screenshots/ar-adjust), drawn by the argon gun's tests on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/ar-adjust}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" columns_ar_tests \
    --gtest_filter='ArAdj.Pictures*'
echo "screenshots: $out"
ls -1 "$out"
