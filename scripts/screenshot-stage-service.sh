#!/usr/bin/env bash
# Saves pictures of the service window's stage pages (controller parameters,
# moves, origin) into the folder given (default
# build/screenshots/stage-service), drawn by the service window's tests on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/stage-service}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" maintenance_service_tests \
    --gtest_filter='ServiceStageCtrl.Picture*'
echo "screenshots: $out"
ls -1 "$out"
