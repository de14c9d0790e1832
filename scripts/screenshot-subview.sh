#!/usr/bin/env bash
# Builds the secondary-view gallery and saves pictures of the secondary view
# (reference frames, SEM monitor strip) and of the chamber camera view in
# calibration mode, taken on a virtual X display, into the folder given
# (default build/screenshots).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
export KYR_ROOT="${KYR_ROOT:-$build/root}"
mkdir -p "$KYR_ROOT"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1100x24" env QT_QPA_PLATFORM=xcb "$build/subview_gallery" sub "$out/subview.png"
xvfb-run -a -s "-screen 0 1280x1100x24" env QT_QPA_PLATFORM=xcb "$build/subview_gallery" camera "$out/camera.png"
echo "screenshots: $out/subview.png $out/camera.png"
