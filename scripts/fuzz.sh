#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) against a normal build's libraries and runs each
# for a bounded time, two at a time; prints the inputs tried and the crashes
# of each harness. Installs clang and its fuzzer runtime on a fresh Debian.
#
#   scripts/fuzz.sh [seconds-per-harness] [build-dir]
#     seconds-per-harness  default 60
#     build-dir            a normal build (default: build); made when missing
#
# The harnesses, their corpora and any crashing inputs land in build-fuzz/
# beside the build. Exits non-zero when a harness found a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-$root/build}
out=$(dirname "$build")/$(basename "$build")-fuzz

have_fuzzer_runtime() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local dir
  dir=$(clang++ -print-resource-dir 2>/dev/null) || return 1
  compgen -G "$dir/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || compgen -G "$dir/lib/*/libclang_rt.fuzzer.a" >/dev/null
}
if ! have_fuzzer_runtime; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "fuzz: installing clang and its fuzzer runtime"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev >/dev/null
  fi
  have_fuzzer_runtime || { echo "fuzz: clang with libFuzzer is needed (apt-get install clang libclang-rt-dev)" >&2; exit 2; }
fi

if [[ ! -f $build/libkyr_core.so || ! -f $build/libkyr_platform.so ]]; then
  echo "fuzz: building the program's libraries in $build"
  # shellcheck source=scripts/config.sh
  source "$root/scripts/config.sh"
  mapfile -t args < <(kyr_cmake_args normal)
  cmake -S "$root" -B "$build" "${args[@]}" >/dev/null
  cmake --build "$build" --target kyr_core -j 2
fi

cmake -S "$root/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKYR_BUILD_DIR="$build" >/dev/null
cmake --build "$out" -j 2

# Qt's own allocations live to the end of the process; vectors cross into
# the uninstrumented libraries, whose code does not annotate them.
export ASAN_OPTIONS=detect_leaks=0:detect_container_overflow=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

run_one() {
  local name=$1
  local seeds=$out/seeds/$name corpus=$out/corpus/$name artifacts=$out/artifacts/$name
  mkdir -p "$seeds" "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  # The harness writes its seed inputs when started with KYR_FUZZ_SEEDS.
  KYR_FUZZ_SEEDS=$seeds "$out/$name" -runs=0 -artifact_prefix="$artifacts/" "$seeds" >/dev/null 2>&1 || true
  local status=0
  "$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$out/$name.log" 2>&1 || status=$?
  local runs crashes
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -1)
  crashes=$(find "$artifacts" -type f | wc -l)
  if (( status != 0 && crashes == 0 )); then crashes=1; fi
  printf '%-24s %12s inputs  %d crashes\n' "$name" "${runs:-?}" "$crashes" >"$out/$name.result"
}
export -f run_one
export out seconds

mapfile -t fuzzers < "$out/fuzzers.txt"
echo "fuzz: ${#fuzzers[@]} harnesses, ${seconds} s each, two at a time"
printf '%s\n' "${fuzzers[@]}" | xargs -P 2 -I{} bash -c 'run_one {}'

failed=0
for name in "${fuzzers[@]}"; do
  cat "$out/$name.result"
  if ! grep -q ' 0 crashes$' "$out/$name.result"; then
    failed=1
    echo "  see $out/$name.log and $out/artifacts/$name/" >&2
  fi
done
exit $failed
