#!/usr/bin/env bash
# Starts kyr as a KYR-DE (machine type 5, the wafer robots) on a virtual X
# display of one 1280 x 1024 monitor, with both robot controllers simulated on
# loopback, and saves a picture of the start-up screen with its equipment-state
# view (default build/screenshots/startup-type5.png). kyr and the two robot
# simulators are then asked to end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots/startup-type5.png}")"
bash "$here/scripts/build.sh"
mkdir -p "$(dirname "$out")"
export KYR_ROOT="${KYR_ROOT:-$(mktemp -d)}"
export KYR_SHM_PREFIX="${KYR_SHM_PREFIX:-type5shot$$}"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
sed -i 's/^MachineType=.*/MachineType=5/' "$KYR_ROOT/Data/KYRDebug.INI"
cassette_port="${KYR_CASSETTE_PORT:-23000}"
holder_port="${KYR_HOLDER_PORT:-23001}"
printf '[WAFER_ROBOT]\r\nAddress=127.0.0.1\r\nCassettePort=%s\r\nHolderPort=%s\r\n' \
    "$cassette_port" "$holder_port" > "$KYR_ROOT/Data/RobotPara.ini"
"$build/wafer_robot_sim" --controller cassette --port "$cassette_port" --reset --samples P1:1,2,5 &
cassette=$!
"$build/wafer_robot_sim" --controller holder --port "$holder_port" --holder-at-port 8 &
holder=$!
trap 'kill -TERM "$cassette" "$holder" 2>/dev/null || true' EXIT
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -e
  "$0/root/bin/kyr" > "$(dirname "$1")/kyr-startup-type5.log" 2>&1 &
  kyr=$!
  "$0/screen_grab" "$1" "${KYR_STARTUP_SHOT_MS:-14000}"
  kill -TERM "$kyr"
  wait "$kyr" || true
' "$build" "$out"
echo "screenshot: $out"
