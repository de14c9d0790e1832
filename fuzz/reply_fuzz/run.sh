#!/usr/bin/env bash
# The mutation runs of transfer/tests/ReplyFuzzTest.cpp under the sanitizers
# (AddressSanitizer and UndefinedBehaviorSanitizer), without a sanitizer build
# of the whole program: the parsers under test (line framing, the robot
# loader's and the wafer robots' replies, the INI reader, the gas data file,
# the position memory table, the number conversions) are compiled again with
# the sanitizers into one program, which takes everything else from a normal
# build's libraries.
#
#   fuzz/reply_fuzz/run.sh [build-dir] [inputs]
#     build-dir  a configured and built normal build (default: build); it must
#                hold libkyr_core.so, libkyr_platform.so and libkyr_testmain.a
#     inputs     mutated inputs a target (default 100000)
#
# The program lands in <build-dir>/reply_fuzz_asan/. It stops at the first
# sanitizer report with the input that caused it; a hang fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
inputs=${2:-100000}
out=$build/reply_fuzz_asan
mkdir -p "$out"

for lib in libkyr_core.so libkyr_platform.so libkyr_testmain.a; do
  [[ -f $build/$lib ]] || { echo "reply_fuzz: $build/$lib is missing; build the normal tree first" >&2; exit 2; }
done

# The include paths and definitions of the tests, as the normal build has them.
mapfile -t flags < <(python3 - "$build/compile_commands.json" <<'PY'
import json, shlex, sys
for e in json.load(open(sys.argv[1])):
    if "transfer_tests.dir" in e["command"]:
        args = shlex.split(e["command"])
        for i, a in enumerate(args):
            if a.startswith(("-D", "-I", "-std=")):
                print(a)
            elif a == "-isystem":
                print(a)
                print(args[i + 1])
        break
PY
)
# The Qt and system libraries the test programs link, from the build's own link line.
mapfile -t libs < <(cd "$build" && ninja -t commands transfer_tests | tail -1 | tr ' ' '\n' \
  | grep -E '^/usr/lib.*\.(so|a)[.0-9]*$|^-l' )

sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g1)
sources=(
  transfer/tests/ReplyFuzzTest.cpp
  platform/net/LineFramer.cpp
  platform/robotloader/RobotLoaderLink.cpp
  platform/base/IniFile.cpp
  platform/base/SysUtils.cpp
  transfer/wafer/RobotControllerForRorze.cpp
  transfer/gas/GasGunData.cpp
  stage/PosMemTable.cpp
  foundation/numeric/CheckedNumber.cpp
)
objects=()
jobs=0
for s in "${sources[@]}"; do
  o=$out/$(echo "$s" | tr '/' '_').o
  objects+=("$o")
  if [[ ! -f $o || $root/$s -nt $o ]]; then
    c++ "${flags[@]}" "${sanitize[@]}" -fPIC -c "$root/$s" -o "$o" &
    jobs=$((jobs + 1))
    if (( jobs >= 2 )); then wait -n; jobs=$((jobs - 1)); fi
  fi
done
wait
c++ "${sanitize[@]}" -fuse-ld=lld "${objects[@]}" -o "$out/reply_fuzz" -Wl,-rpath,"$build" \
  "$build/libkyr_testmain.a" "$build/libkyr_core.so" "$build/libkyr_platform.so" "${libs[@]}"

echo "reply_fuzz: $inputs inputs a target, two targets at a time"
# Leaks of the Qt libraries at exit are theirs, not the parsers'.
export KYR_FUZZ_INPUTS=$inputs QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1
"$out/reply_fuzz" --gtest_list_tests --gtest_filter='ReplyFuzz.*' | sed -n 's/^  //p' \
  | xargs -P 2 -I{} "$out/reply_fuzz" --gtest_filter='ReplyFuzz.{}' --gtest_brief=1
echo "reply_fuzz: every target passed"
