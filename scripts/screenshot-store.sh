#!/usr/bin/env bash
# Builds the image-store gallery and saves a picture of the image-store window with
# a folder of stored pictures, one selected with its overlay, taken on a virtual X
# display, to the file given (default build/screenshots/store.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/store.png}"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
export KYR_ROOT="${KYR_ROOT:-$build/root}"
mkdir -p "$KYR_ROOT"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1100x24" env QT_QPA_PLATFORM=xcb "$build/store_gallery" "$out"
echo "screenshot: $out"
