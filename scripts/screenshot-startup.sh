#!/usr/bin/env bash
# Starts kyr on a virtual X display and saves two pictures of the screen: the
# splash while the windows are created, and the start-up screen afterwards
# (default folder build/screenshots). kyr is then asked to end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="${1:-$build/screenshots}"
bash "$here/scripts/build.sh"
mkdir -p "$out"
export KYR_ROOT="${KYR_ROOT:-$(mktemp -d)}"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1600x1100x24" bash -c '
  set -e
  "$0/root/bin/kyr" > "$1/kyr-startup.log" 2>&1 &
  kyr=$!
  "$0/screen_grab" "$1/splash.png" "${KYR_SPLASH_SHOT_MS:-1200}"
  "$0/screen_grab" "$1/startup.png" 4000
  kill -TERM "$kyr"
  wait "$kyr" || true
' "$build" "$out"
echo "screenshots: $out/splash.png $out/startup.png"
