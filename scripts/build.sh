#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug info).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/config.sh"
build="${KYR_BUILD_DIR:-$here/build}"
jobs="${KYR_JOBS:-$(nproc)}"
if [ ! -f "$build/build.ninja" ]; then
  mapfile -t args < <(kyr_cmake_args normal)
  cmake -S "$here" -B "$build" "${args[@]}"
fi
cmake --build "$build" -j "$jobs"
