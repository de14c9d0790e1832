#!/usr/bin/env bash
# Saves pictures of the processing view's sub-panels in their areas (the
# profile chart beside the hardware monitor, the argon controller beside the
# argon status, the monitoring panel) into the folder given (default build/screenshots), drawn on a
# virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" process_view_tests --kyr-helper=sub_panels_picture "$out"
echo "screenshots: $out/process-view-profile-hardware.png $out/process-view-argon.png $out/process-view-monitoring.png"
