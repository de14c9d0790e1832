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
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=factory_view_picture "$out/process-view.png"
echo "screenshot: $out/process-view.png"
