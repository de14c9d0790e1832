#!/usr/bin/env bash
# Saves a picture of the processing-area editor over a simulated ion image,
# with areas of every kind and status, as the file given (default
# build/screenshots/proc-areas.png), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/proc-areas.png}")"
source "$here/scripts/config.sh"
kyr_configure_normal "$here" "$build"
cmake --build "$build" --target processing_tests -j "${KYR_JOBS:-2}"
mkdir -p "$(dirname "$out")"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/processing_tests" --kyr-helper=proc_area_picture "$out" -platform xcb
echo "screenshot: $out"
