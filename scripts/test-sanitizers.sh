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
# The test programs link the normal build's test code (see config.sh); after
# the README's test command it is there already.
normal="${KYR_BUILD_DIR:-$here/build}"
kyr_configure_normal "$here" "$normal"
cmake --build "$normal" --target kyr_test_code -j "$jobs"
if [ ! -f "$build/build.ninja" ]; then
  mapfile -t args < <(kyr_cmake_args sanitize)
  cmake -S "$here" -B "$build" "${args[@]}" -DKYR_TEST_CODE_FROM="$(cd "$normal" && pwd)"
fi
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
# A test asks for more memory than exists and expects the refusal the
# program meets in real life, not the sanitizer's abort. Freed memory waits
# in a quarantine of 64 MB instead of 256 MB before it is handed out again:
# a use after free is still caught while the block waits, and the tests,
# which free picture buffers of megabytes at every frame, stop touching
# fresh pages all the time (a tenth to a fifth less CPU time, and a quarter
# of the memory on a machine that runs four of them at once).
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$(( $(nproc) * 2 ))" --timeout 600
