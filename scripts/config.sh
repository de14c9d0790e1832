# Sourced by the build scripts: the CMake arguments of the two builds, so the
# build, the sanitizer tests and the cost measurement configure alike.
#   kyr_cmake_args normal|sanitize|threads   prints one argument a line
kyr_cmake_args() {
  case "$1" in
    normal)
      # Line tables (-g1) in place of full debug information: a batch
      # compiles in about a tenth less time and its object is a quarter of
      # the size, and backtraces and profiles still name files and lines.
      # For a debugger session with local variables, configure a folder of
      # your own with -DCMAKE_BUILD_TYPE=Debug.
      printf '%s\n' -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
      ;;
    sanitize)
      # Batches five times the normal size: nobody rebuilds this tree file
      # by file, and each batch pays some ten CPU seconds of header parsing
      # whatever it holds (a 400 KB and an 80 KB batch: 42 and 21 CPU s
      # apart, 54 as one), so 35 batches in place of 52 save about a tenth
      # of this build. The largest needs about 1.2 GB. The library compiles at -Og: a batch compiles in about a quarter
      # less time than at -O1 while the sanitized tests run within a few per
      # cent of their -O1 time; line tables (-g1) are all a sanitizer report
      # needs.
      # Two checks of the undefined-behaviour sanitizer are left out: a null
      # pointer that is dereferenced stops the program under the address
      # sanitizer anyway, with its stack, and a misaligned access is no fault
      # on the x86 processors the program runs on. Their check records were
      # five sixths of the library's writable data, which the loader fills in
      # at every start of a test program and the leak checker scans at its
      # end; without them a library batch compiles a quarter cheaper.
      # The tests' own code is glue, which neither build instruments: the
      # test programs link the normal build's test-code archives (the caller
      # adds -DKYR_TEST_CODE_FROM=<normal build folder>, as
      # test-sanitizers.sh does) instead of compiling the same code again,
      # about a third of this build. The sanitizers stay in every test
      # program: the library under test and the test main keep every check,
      # every allocation (the tests' own too) goes through the address
      # sanitizer's allocator with its guard zones and leak check, and the
      # undefined-behaviour runtime stops at the first fault. Configured
      # without that folder, the tree compiles its tests itself, at -O0 and
      # without the sanitizers' checks (KYR_TEST_OPT).
      printf '%s\n' -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS_DEBUG=-Og -g1" "-DCMAKE_C_FLAGS_DEBUG=-Og -g1" \
        "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize=alignment,null -fno-omit-frame-pointer" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
        "-DKYR_TEST_OPT=-O0;-g1;-fno-sanitize=all" -DKYR_EXTRAS=OFF \
        -DKYR_UNITY_BYTES=600000 -DKYR_UNITY_FILES=60
      ;;
    threads)
      # The thread sanitizer (scripts/test-threads.sh). Library and tests
      # compile with it at -O1, which it is made for: the tests' own code
      # starts and joins the workers and waits on them, and what it does
      # uninstrumented the sanitizer cannot see, so it would report the
      # hand-overs as races. It cannot run beside the address sanitizer,
      # hence a build of its own; the benchmarks and tools stay out.
      printf '%s\n' -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
        "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" \
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" \
        "-DKYR_TEST_OPT=-O1;-g1" -DKYR_EXTRAS=OFF \
        -DKYR_UNITY_BYTES=600000 -DKYR_UNITY_FILES=60
      ;;
    *)
      echo "kyr_cmake_args: unknown build '$1'" >&2
      return 2
      ;;
  esac
}

# Configures the normal build in the folder given unless it is configured
# already (the picture scripts build only the program they run).
#   kyr_configure_normal <source folder> <build folder>
kyr_configure_normal() {
  if [ ! -f "$2/build.ninja" ]; then
    local args
    mapfile -t args < <(kyr_cmake_args normal)
    cmake -S "$1" -B "$2" "${args[@]}"
  fi
}

# Builds one program of the normal build and runs it on a virtual X display
# (1280 x 1024 unless KYR_XVFB_SCREEN names another, e.g. 2560x1024x24) with
# the arguments given; the picture scripts take their pictures through it.
#   kyr_run_on_xvfb <source folder> <build folder> <program> [arguments...]
kyr_run_on_xvfb() {
  local src="$1" build="$2" prog="$3"
  shift 3
  kyr_configure_normal "$src" "$build"
  cmake --build "$build" --target "$prog" -j "${KYR_JOBS:-2}"
  unset QT_QPA_PLATFORM
  xvfb-run -a -s "-screen 0 ${KYR_XVFB_SCREEN:-1280x1024x24}" "$build/$prog" "$@" -platform xcb
}

# Points the build folder's benchmarks at Google Benchmark built optimised
# (scripts/bench-lib.sh); Debian's own library is built without NDEBUG. When
# that build cannot be had (no way to Debian's source package), the folder
# keeps Debian's library, which then reports "Library was built as DEBUG".
#   kyr_use_bench_lib <source folder> <build folder>   (configured already)
kyr_use_bench_lib() {
  local lib
  if ! lib="$(bash "$1/scripts/bench-lib.sh")"; then
    echo "bench: the optimised benchmark library could not be built; Debian's is used" >&2
    return 0
  fi
  if ! grep -qx "benchmark_DIR:PATH=$lib" "$2/CMakeCache.txt"; then
    cmake -S "$1" -B "$2" -Dbenchmark_DIR:PATH="$lib" >/dev/null
  fi
}
