#!/usr/bin/env bash
# Builds kyr and measures the time from its start to its login door (the
# start-up screen up and the message loop running) on the simulated instrument
# (Google Benchmark, a few repetitions); the end of the splash, the time slept
# in the start-up's waits and a bare process start are its counters.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
# shellcheck source=config.sh
source "$here/scripts/config.sh"
kyr_configure_normal "$here" "$build"
kyr_use_bench_lib "$here" "$build"
bash "$here/scripts/build.sh"
exec "$build/bench/bench_startup_bench" --benchmark_repetitions="${KYR_BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true "$@"
