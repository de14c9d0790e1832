#!/usr/bin/env bash
# Saves a picture of the auto bitmap generator whose histogram shows the
# milled side of the threshold in its own colour, into the folder given
# (default build/screenshots), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" processing_tests --kyr-helper=skeleton_histogram_picture "$out/skeleton-histogram.png"
echo "screenshot: $out/skeleton-histogram.png"
