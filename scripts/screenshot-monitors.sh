#!/usr/bin/env bash
# Saves pictures of the thickness monitor ("Thickness Monitor") and of the
# brightness monitor ("Brightness Monitor"), each with its curves, into the
# folder given (default build/screenshots), drawn on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" process_view_endpoint_tests --kyr-helper=monitor_pictures "$out"
echo "screenshots: $out/thickness-monitor.png $out/brightness-monitor.png"
