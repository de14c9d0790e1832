#!/usr/bin/env bash
# Draws the program's windows in named scenes into PNG pictures, offscreen, as
# they stand on a 2560 x 1440 screen at the shipped fonts:
#   scripts/pictures.sh [--out DIR] NAME...   one picture or more per NAME
#   scripts/pictures.sh --list                the scenes and what each shows
# A NAME is a scene of shell/startup/tests/PictureScenes.cpp (a machine type
# and options, a login, a beam, a page ...) or any window's object or class
# name ("MainteForm", "TFormStageControl"), drawn with each of its pages.
# Each scene starts the windows afresh against the simulated instrument in a
# temporary root. The pictures go to DIR (default build/pictures); the ones
# in docs/screens/ are made with --out docs/screens (see docs/DEVELOPING.md).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
source "$here/scripts/config.sh"
out="$build/pictures"
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --out=*) out="${1#--out=}"; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) names+=("$1"); shift ;;
  esac
done
if [ ${#names[@]} -eq 0 ]; then
  echo "usage: scripts/pictures.sh [--out DIR] NAME... | --list" >&2
  exit 2
fi
kyr_configure_normal "$here" "$build"
cmake --build "$build" --target shell_startup_tests -j "${KYR_JOBS:-2}" >/dev/null
run() {
  QT_QPA_PLATFORM=offscreen KYR_PICTURES="$1" KYR_PICTURES_DIR="$out" \
    "$build/shell_startup_tests" --gtest_filter='WindowPictures.DrawsTheSceneOrWindowKYR_PICTURESNames' \
    --gtest_brief=1
}
if [ "${names[0]}" = "--list" ]; then
  run --list 2>/dev/null | grep -v '^\[\|^$\|^Note:\|^Running main'
  exit 0
fi
out="$(realpath -m "$out")"
mkdir -p "$out"
failed=0
for name in "${names[@]}"; do
  if run "$name" >"$out/.pictures-$name.log" 2>&1; then
    grep ' pictures in ' "$out/.pictures-$name.log" | sed "s/^/$name: /"
    rm -f "$out/.pictures-$name.log"
  else
    echo "$name: failed, see $out/.pictures-$name.log" >&2
    failed=1
  fi
done
exit $failed
