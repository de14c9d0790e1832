#!/usr/bin/env bash
# Saves pictures of the multi-gas panel in its service layout (user level 3)
# and its operator layout (level 1), taken on a virtual X display, to the
# folder given (default build/screenshots).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$build/transfer_mgs_tests" --kyr-helper=mgs_panel_picture \
    "$out/mgs-service.png" "$out/mgs-operator.png" -platform xcb
echo "screenshots: $out/mgs-service.png $out/mgs-operator.png"
