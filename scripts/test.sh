#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
build="${KYR_BUILD_DIR:-$here/build}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# The tests wait on sockets, child programs and the disk as much as on the
# processor, so they run at twice the cores unless KYR_JOBS limits them too.
ctest --output-on-failure -j "${KYR_JOBS:-$(( $(nproc) * 2 ))}" --timeout 300
