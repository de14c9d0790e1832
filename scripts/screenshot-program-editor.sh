#!/usr/bin/env bash
# Saves pictures of the program property editor showing a CROSS program, for
# a user with editing rights (level 2: General, Depo and F.Rough pages) and an
# operator without them (level 1), drawn on a virtual X display, into the
# folder given (default build/screenshots/program-editor).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/program-editor}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
kyr_run_on_xvfb "$here" "$build" processing_tests --kyr-helper=program_editor_picture "$out"
echo "screenshots: $out/program-property-cross-level2.png $out/program-property-cross-level1.png"
