#!/usr/bin/env bash
# Builds Google Benchmark optimised and prints the folder of its CMake package
# (for -Dbenchmark_DIR). Debian's libbenchmark is configured with the build
# type "None": compiled at -O2 but without NDEBUG, so its own checks stay in
# and every run reports "Library was built as DEBUG" (the JSON context says
# "library_build_type": "debug"). This builds the same version from Debian's
# source package (apt-get source, through a source list of its own, so the
# system's apt configuration is left alone) as a Release static library.
# Built once into the cache folder; later calls only print the folder.
#
#   scripts/bench-lib.sh      prints <prefix>/lib/cmake/benchmark, or fails
#
# Environment: KYR_BENCH_LIB (the install prefix; default
# ~/.cache/kyr/benchmark-<version>), KYR_DEBIAN_MIRROR (default
# http://deb.debian.org/debian), KYR_JOBS (build jobs, 2).
set -euo pipefail
version="$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null || true)"
if [[ -z "$version" ]]; then
  echo "bench-lib: libbenchmark-dev is not installed" >&2
  exit 1
fi
prefix="${KYR_BENCH_LIB:-${XDG_CACHE_HOME:-$HOME/.cache}/kyr/benchmark-$version}"
config="$prefix/lib/cmake/benchmark"
if [[ -f "$config/benchmarkConfig.cmake" ]]; then
  echo "$config"
  exit 0
fi

mirror="${KYR_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
# shellcheck source=/dev/null
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
if [[ -z "$suite" ]]; then
  echo "bench-lib: no Debian release name in /etc/os-release" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/src"
echo "deb-src $mirror $suite main" >"$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
{
  apt-get "${apt_opts[@]}" update
  (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "benchmark=$version")
  (cd "$work/src" && dpkg-source -x ./*.dsc tree)
} >&2
cmake -S "$work/src/tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
  -DBENCHMARK_USE_BUNDLED_GTEST=OFF -DGIT_VERSION="${version%%-*}" >&2
cmake --build "$work/build" -j "${KYR_JOBS:-2}" >&2
cmake --install "$work/build" >&2
echo "$config"
