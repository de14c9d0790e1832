#!/usr/bin/env bash
# Checks that every source compiles on its own (scripts/check-sources-alone.py
# --changed): in a folder configured without unity batches and precompiled
# headers, build-alone/, the sources that changed since the recorded check
# and those including a changed file are compiled for syntax. Arguments are
# passed on (--record writes the marker after a pass; see docs/BUILDING.md).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/config.sh"
build="${KYR_ALONE_BUILD_DIR:-$here/build-alone}"
jobs="${KYR_JOBS:-$(nproc)}"
# Configured every time, so that a source added since is listed.
mapfile -t args < <(kyr_cmake_args normal)
cmake -S "$here" -B "$build" "${args[@]}" -DKYR_UNITY=OFF -DKYR_PCH=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
python3 "$here/scripts/check-sources-alone.py" "$build" -j "$jobs" --changed "$@"
