#!/usr/bin/env bash
# Saves pictures of the "Printing Target" dialog, the "Select Holder Type"
# dialog and a page of the side panel's print (printed into a PDF file and
# rendered from it by pdftoppm), taken on a virtual X display, into the
# folder given (default build/screenshots).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$build/shell_print_tests" --kyr-helper=print_pictures \
  "$out/print-target.png" "$out/holder-type.png" "$out/printed-page.pdf" -platform xcb
pdftoppm -png -r 40 -singlefile "$out/printed-page.pdf" "$out/printed-page"
echo "screenshots: $out/print-target.png $out/holder-type.png $out/printed-page.png"
