#!/usr/bin/env bash
# Saves pictures of the auto execution window docked into the processing view
# (the Exe. page with points in their status colours) into the folder given
# (default build/screenshots/autoproc), drawn by the window's tests on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/autoproc}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" autoproc_all_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
