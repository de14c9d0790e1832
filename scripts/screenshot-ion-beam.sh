#!/usr/bin/env bash
# Saves pictures of the maintenance window's "Ion Beam" sheets ("FTP
# Transfer", "Data Analysys" with one source analysed, its graph) and of the
# "BackUp" window during a run, both against a local FTP server standing in
# for the ion-gun controller, into the folder given (default
# build/screenshots/ion-beam), drawn by the tests on a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/ion-beam}")"
source "$here/scripts/config.sh"
mkdir -p "$out"
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" maintenance_mainte_tests \
    --gtest_filter='MainteIonBeam.Pictures*'
KYR_SCREENSHOT_DIR="$out" kyr_run_on_xvfb "$here" "$build" maintenance_utility_tests \
    --gtest_filter='SystemBackup.Picture*'
echo "screenshots: $out"
ls -1 "$out"
