#!/usr/bin/env bash
# Builds the image store's extra-view gallery and saves pictures of the extra
# view and the folder list with a few registered images, taken on a virtual X
# display, to the file given (default build/screenshots/extraview.png) and the
# same name with "-folders".
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/extraview.png}"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
export KYR_ROOT="${KYR_ROOT:-$build/root-extraview}"
mkdir -p "$KYR_ROOT"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1100x24" env QT_QPA_PLATFORM=xcb "$build/extraview_gallery" "$out"
echo "screenshot: $out"
