#!/usr/bin/env bash
# Saves a picture of the vacuum log window with entries of each kind (events
# lime, alarms red, pressure lines white, the selected row navy), taken on a
# virtual X display, to the file given (default build/screenshots/vacuum-log.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/vacuum-log.png}"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$build/transfer_tests" --kyr-helper=vacuum_log_picture "$out" -platform xcb
echo "screenshot: $out"
