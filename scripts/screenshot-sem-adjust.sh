#!/usr/bin/env bash
# Saves pictures of the SEM Adjust window's pages into the folder given
# (default build/screenshots/sem-adjust), drawn by the monitoring SEM's tests
# on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/sem-adjust}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" columns_sem_tests \
    --gtest_filter='*Pictures*'
echo "screenshots: $out"
ls -1 "$out"
