#!/usr/bin/env bash
# Builds the program and the tests of the folders whose workers run on the
# standard library's threads with the thread sanitizer into build-tsan/ and
# runs those tests there: a data race, a lock taken in two orders or a
# signal handler that calls what it must not fails the run. The folders:
# the tables (platform/db), the CAN driver (platform/can), FTP
# (platform/ftp), the A-type column's CAN link (columns/can), the program's
# controls (foundation/controls) and transfer with its robots, vacuum and
# gas (transfer/...).
#
#   scripts/test-threads.sh [ctest arguments...]
#
# KYR_TSAN_BUILD_DIR names another build folder, KYR_JOBS the jobs of the
# build (default: the processor count).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
source "$here/scripts/config.sh"
build="${KYR_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${KYR_JOBS:-$(nproc)}"
folders=(platform_db_tests platform_can_tests platform_ftp_tests columns_can_tests foundation_controls_tests
  transfer_tests transfer_gas_tests transfer_gas_mgs_tests transfer_robot_tests transfer_vacuum_tests
  transfer_wafer_tests)
if [ ! -f "$build/build.ninja" ]; then
  mapfile -t args < <(kyr_cmake_args threads)
  cmake -S "$here" -B "$build" "${args[@]}"
fi
cmake --build "$build" -j "$jobs" --target "${folders[@]}"
export QT_QPA_PLATFORM=offscreen
# Every report is printed and the run goes on; a program that reported
# anything ends with status 66, which fails its test. Qt is not built with
# the sanitizer: what it synchronises inside its own code is invisible, so
# races reported wholly inside Qt are left to the suppressions file.
# The FTP tests start their server from a process that already runs
# threads; the child execs at once, which the sanitizer need not refuse.
# Calls from Qt's own uninstrumented code into the C library (its copies,
# allocations and frees of what it queues between threads) are not checked:
# the order Qt keeps around them is invisible.
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 die_after_fork=0 ignore_noninstrumented_modules=1 suppressions=$here/scripts/tsan-suppressions.txt"
regex="^($(IFS='|'; echo "${folders[*]}"))\$"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 1800 -R "$regex" "$@"
