#!/usr/bin/env bash
# Saves a picture of the processing view's array preview (a bitmap area
# repeated 3 x 2 times, one column past the image's edge) beside the array
# window that reports "Out Of Range", into the folder given (default
# build/screenshots), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=array_preview_picture "$out/array-preview.png"
echo "screenshot: $out/array-preview.png"
