#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer into build-asan/ and runs every test there: a memory fault,
# undefined behaviour or a leak fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
source "$here/scripts/config.sh"
build="${KYR_ASAN_BUILD_DIR:-$here/build-asan}"
jobs="${KYR_JOBS:-$(nproc)}"
if [ ! -f "$build/build.ninja" ]; then
  mapfile -t args < <(kyr_cmake_args sanitize)
  cmake -S "$here" -B "$build" "${args[@]}"
fi
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
# A test asks for more memory than exists and expects the refusal the
# program meets in real life, not the sanitizer's abort.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$(( $(nproc) * 2 ))" --timeout 600
