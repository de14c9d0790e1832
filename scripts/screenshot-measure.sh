#!/usr/bin/env bash
# Builds the measure-area gallery and saves a picture of the measure area over a
# specimen image, with lines, handles, numbers, direction markers, a result and
# cross points, taken on a virtual X display, to the file given (default
# build/screenshots/measure.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/measure.png}"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
export KYR_ROOT="${KYR_ROOT:-$build/root}"
mkdir -p "$KYR_ROOT"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x900x24" env QT_QPA_PLATFORM=xcb "$build/measure_gallery" "$out"
echo "screenshot: $out"
