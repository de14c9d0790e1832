#!/usr/bin/env bash
# Builds kyr and measures the time from its start to the end of its splash on
# the simulated instrument (Google Benchmark, a few repetitions).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh"
exec "$build/bench/bench_startup_bench" --benchmark_repetitions="${KYR_BENCH_REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true "$@"
