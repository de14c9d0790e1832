#!/usr/bin/env bash
# Saves a picture of the processing view ("Process View") with an etch, a
# deposition and a slope area, a bitmap pattern and a group of 3D slices on
# its image into the folder given (default build/screenshots), drawn on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
kyr_configure_normal "$here" "$build"
cmake --build "$build" --target process_view_tests -j "${KYR_JOBS:-2}"
mkdir -p "$out"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/process_view_tests" --kyr-helper=factory_view_picture "$out/process-view.png" -platform xcb
echo "screenshot: $out/process-view.png"
