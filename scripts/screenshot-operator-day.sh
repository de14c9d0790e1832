#!/usr/bin/env bash
# Saves a picture of each step of an operator's first day on the shipped
# machine (start, login, both beams up, live pictures, zoom, focus, stage
# move, photos saved from each screen, the store after a restart, logout and
# the beam stopped before exit), taken on a virtual X display of two
# 1280 x 1024 monitors side by side while the operator-day test program runs,
# into the folder given (default build/screenshots/operator-day). Each
# picture shows the side panel, both screens' windows and the main window,
# with the step's own window beside them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/operator-day}")"
source "$here/scripts/config.sh"
kyr_configure_normal "$here" "$build"
cmake --build "$build" --target shell_operday_tests -j "${KYR_JOBS:-2}"
mkdir -p "$out"
unset QT_QPA_PLATFORM
KYR_SCREENSHOT_DIR="$out" xvfb-run -a -s "-screen 0 2560x1024x24" "$build/shell_operday_tests" \
    --gtest_filter='OperatorDay.*' -platform xcb
echo "screenshots: $out"
ls -1 "$out"
