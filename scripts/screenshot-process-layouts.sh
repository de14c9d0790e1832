#!/usr/bin/env bash
# Saves pictures of a cross-section and a TEM-sample program laid out on the
# processing view ("Process View"), each with the information panel of one
# of its areas, into the folder given (default build/screenshots), drawn on
# a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=factory_layout_pictures "$out"
echo "screenshots: $out/process-layout-cross-section.png $out/process-layout-tem.png"
