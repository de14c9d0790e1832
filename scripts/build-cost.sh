#!/usr/bin/env bash
# Measures what a cold build costs: configures and builds a fresh folder with
# the compiler cache off, and reports the CPU seconds (user + system of the
# whole build, the figure that holds on a shared, noisy machine), the wall
# time, and the 20 costliest translation units.
#
#   bash scripts/build-cost.sh [normal|sanitize|both]     (default: both)
#
# KYR_COST_DIR: where the builds go (default /tmp/kyr-build-cost; each is
# removed first; "sanitize" alone keeps the normal one if it is there). KYR_JOBS: parallel jobs (default: the number of cores).
# KYR_COST_ARGS: more CMake arguments, e.g. "-DKYR_UNITY=OFF" for a build
# without unity batches.
# On a 2-core machine, run it as: taskset -c 0,1 bash scripts/build-cost.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/config.sh"
what="${1:-both}"
out="${KYR_COST_DIR:-/tmp/kyr-build-cost}"
jobs="${KYR_JOBS:-$(nproc)}"
case "$what" in
  both) builds=(normal sanitize) ;;
  normal|sanitize) builds=("$what") ;;
  *) echo "usage: $0 [normal|sanitize|both]" >&2; exit 2 ;;
esac

lines="$(cd "$here" && git ls-files -- '*.cpp' '*.h' | xargs cat | wc -l)"
mkdir -p "$out"
summary="$out/summary.txt"
: > "$summary"
for b in "${builds[@]}"; do
  dir="$out/$b"
  rm -rf "$dir"
  mkdir -p "$dir"
  mapfile -t args < <(kyr_cmake_args "$b")
  # The sanitizer build links the normal build's test code, as
  # test-sanitizers.sh has it, when that build was measured first ("both");
  # alone, it compiles the tests itself.
  if [[ $b == sanitize && -f $out/normal/build/build.ninja ]]; then
    args+=("-DKYR_TEST_CODE_FROM=$out/normal/build")
  fi
  export KYR_TU_TIMES="$dir/tu-times.txt"
  : > "$KYR_TU_TIMES"
  /usr/bin/time -f '%U %S %e' -o "$dir/configure-time.txt" \
    cmake -S "$here" -B "$dir/build" "${args[@]}" \
      -DKYR_TU_LAUNCHER="$here/scripts/tu-time.sh" ${KYR_COST_ARGS:-} > "$dir/configure.log" 2>&1
  if ! /usr/bin/time -f '%U %S %e' -o "$dir/build-time.txt" \
      cmake --build "$dir/build" -j "$jobs" > "$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log" >&2
    echo "build-cost: the $b build failed (log: $dir/build.log)" >&2
    exit 1
  fi
  read -r cu cs cw < "$dir/configure-time.txt"
  read -r bu bs bw < "$dir/build-time.txt"
  units="$(wc -l < "$KYR_TU_TIMES")"
  {
    echo "== $b build ($jobs jobs, compiler cache off${KYR_COST_ARGS:+, $KYR_COST_ARGS})"
    awk -v bu="$bu" -v bs="$bs" -v bw="$bw" -v cu="$cu" -v cs="$cs" -v cw="$cw" \
        -v n="$units" -v lines="$lines" 'BEGIN {
      cpu = bu + bs
      printf "configure:   %.1f CPU s, %.1f s wall\n", cu + cs, cw
      printf "build:       %.1f CPU s (user %.1f, system %.1f), %.1f s wall\n", cpu, bu, bs, bw
      printf "units:       %d compiled, %.2f CPU s each on average\n", n, (n ? cpu / n : 0)
      printf "code:        %d lines of .cpp and .h, %.2f CPU s per 1000 lines\n", lines, cpu * 1000 / lines
    }'
    echo "costliest translation units (CPU s = user + system):"
    awk '{ printf "%8.1f  %s\n", $1 + $2, $4 }' "$KYR_TU_TIMES" | sort -rn | head -n 20
    echo
  } | tee -a "$summary"
done
echo "build-cost: summary in $summary"
