#!/usr/bin/env bash
# Saves pictures of the bitmap conversion window ("Bitmap Conversion
# Parameter") and of the scan-mode dialog's overlap and debug pages into the
# folder given (default build/screenshots), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" processing_tests --kyr-helper=bvect_dialog_pictures "$out"
echo "screenshots: $out/bvect-window.png $out/scan-mode-overlap.png $out/scan-mode-debug.png"
