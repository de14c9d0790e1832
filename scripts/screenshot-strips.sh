#!/usr/bin/env bash
# Builds the strips gallery and saves a picture, taken on a virtual X display
# of one 1600 x 1024 monitor (room for the side panel at its right edge), of
# the main window's strip and the side panel after the first showing and an
# operator's login (default build/screenshots/strips.png).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots/strips.png}"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
export KYR_ROOT="${KYR_ROOT:-$(mktemp -d)}"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1600x1024x24" env QT_QPA_PLATFORM=xcb "$build/strips_gallery" "$out"
echo "screenshot: $out"
