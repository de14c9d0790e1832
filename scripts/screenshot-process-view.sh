#!/usr/bin/env bash
# Saves a picture of the processing view ("Process View") with an etch, a
# deposition and a slope area, a bitmap pattern and a group of 3D slices on
# its image, one of the view with its image-area menu open and one of the
# template image window with both reference frames into the folder given
# (default build/screenshots), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=factory_view_picture "$out/process-view.png"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=factory_image_menu_picture "$out/process-view-menu.png"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=img_template_picture "$out/template-image.png"
echo "screenshots: $out/process-view.png $out/process-view-menu.png $out/template-image.png"
