#!/usr/bin/env bash
# Starts kyr on a virtual X display of one 1280 x 1024 monitor and saves two
# pictures of the screen: the splash while the windows are created, and the
# start-up screen beside the main window's strip once the real-time controller
# has booted (default folder build/screenshots). kyr is then asked to end.
# The start takes a few seconds of real time: the simulated controller boots
# before it answers ready (KYR_STARTUP_SHOT_MS moves the second picture).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
export KYR_ROOT="${KYR_ROOT:-$(mktemp -d)}"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -e
  "$0/root/bin/kyr" > "$1/kyr-startup.log" 2>&1 &
  kyr=$!
  "$0/screen_grab" "$1/splash.png" "${KYR_SPLASH_SHOT_MS:-1200}"
  "$0/screen_grab" "$1/startup.png" "${KYR_STARTUP_SHOT_MS:-12000}"
  kill -TERM "$kyr"
  wait "$kyr" || true
' "$build" "$out"
echo "screenshots: $out/splash.png $out/startup.png"
