#!/usr/bin/env bash
# Saves a picture of the processing-area editor over a simulated ion image,
# with areas of every kind and status, as the file given (default
# build/screenshots/proc-areas.png), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/proc-areas.png}")"
source "$here/scripts/config.sh"
mkdir -p "$(dirname "$out")"
kyr_run_on_xvfb "$here" "$build" processing_tests --kyr-helper=proc_area_picture "$out"
echo "screenshot: $out"
