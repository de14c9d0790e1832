#!/usr/bin/env bash
# Saves pictures, taken on a virtual X display of one 1280 x 1024 monitor, of
# the start-up screen after an operator's login through the login dialog (the
# password typed and Enter pressed): the whole screen and the start-up window
# alone (default folder build/screenshots: startup-login.png and
# startup-login-window.png). KYR_LOGIN_PASSWORD gives the password; with the
# empty user table of a fresh working root any word logs in.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target startup_login_gallery -j "${KYR_JOBS:-$(nproc)}"
mkdir -p "$out"
export KYR_ROOT="${KYR_ROOT:-$(mktemp -d)}"
export KYR_SHM_PREFIX="${KYR_SHM_PREFIX:-loginshot$$}"
cp -rn "$here/data/." "$KYR_ROOT/" 2>/dev/null || true
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$build/startup_login_gallery" "$out/startup-login.png" "$out/startup-login-window.png"
echo "screenshots: $out/startup-login.png $out/startup-login-window.png"
