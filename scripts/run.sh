#!/usr/bin/env bash
# Installs what is missing, builds, and starts kyr on the simulated instrument.
# The working root is build/root unless KYR_ROOT names another; the shipped
# default data is copied into it once and never overwrites what is there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
build="${KYR_BUILD_DIR:-$here/build}"
export KYR_ROOT="${KYR_ROOT:-$build/root}"
mkdir -p "$KYR_ROOT"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  echo "run: no display found, starting under Xvfb"
  exec xvfb-run -a -s "-screen 0 1920x1200x24" "$build/root/bin/kyr" "$@"
fi
exec "$build/root/bin/kyr" "$@"
