function(kyr_precompile target)
  if(KYR_PCH)
    target_precompile_headers(${target} ${ARGN})
  endif()
endfunction()

# Sources of a folder, its tests and the test-support folder left out.
function(kyr_collect_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(FILTER _all EXCLUDE REGEX "/tests/")
  list(FILTER _all EXCLUDE REGEX "/platform/testing/")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# The tests of one subsystem (top-level folder) link into one program,
# <subsystem>_all_tests, so that their unity batches span the subsystem's
# test folders: a test batch costs about 12 CPU seconds of header parsing
# whatever it holds, and one test folder alone rarely fills a batch. Every
# tests/ folder keeps a program name of its own, after its path
# (platform/base/tests -> platform_base_tests): a link to its subsystem's
# program, which then runs only the tests written in that folder (the test
# main picks them by the name it was started under). Each folder is one
# CTest entry that runs all its tests in one process: starting a process
# that loads the program's libraries costs about a quarter of a CPU second
# (several times that under the sanitizers), more than most tests
# themselves. The test main gives every test a fresh root, clock, answerer
# and environment all the same. KYR_TEST_EACH_IN_OWN_PROCESS=ON makes each
# test its own CTest entry in its own process, to hunt a test that leans on
# an earlier one.
option(KYR_TEST_EACH_IN_OWN_PROCESS "Run every test in a process of its own" OFF)

# The longest test programs, with their rough seconds on 2 cores (under the
# sanitizers; the benchmarks' smoke runs, which only the normal build has, in
# that build). CTest starts the costliest first when it has no timings of its own,
# as in a fresh clone: a long program started last would set the wall time
# of the whole run while the other cores idle. Only the order matters; the
# rest keep cost 0 and fill in behind.
set(KYR_TEST_COSTS
  autoproc_sequence_tests 590
  process_view_tests 530
  shell_tests 230
  maintenance_mainte_tests 200
  columns_sem_tests 170
  maintenance_service_tests 150
  shell_events_tests 105
  bench_autoproc_match_run_bench_smoke 80
  bench_autoproc_run_bench_smoke 45
  stage_tests 100
  shell_main_tests 90
  processing_tests 90
  measure_tests 75
  bench_startup_bench_smoke 25
  bench_om_read_bench_smoke 25
  bench_krf_read_bench_smoke 15)

# Gives a test its entry of KYR_TEST_COSTS, if it has one.
function(kyr_test_cost test)
  list(FIND KYR_TEST_COSTS ${test} _at)
  if(_at GREATER -1)
    math(EXPR _at "${_at} + 1")
    list(GET KYR_TEST_COSTS ${_at} _cost)
    set_tests_properties(${test} PROPERTIES COST ${_cost})
  endif()
endfunction()

function(kyr_add_test_folders)
  # Builds every subsystem's test-code archive, for the sanitizer build.
  add_custom_target(kyr_test_code)
  foreach(top IN ITEMS platform ${KYR_SUBSYSTEMS} tools)
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${top}/*.cpp)
    list(FILTER _tests INCLUDE REGEX "/tests/[^/]+\\.cpp$")
    if(NOT _tests)
      continue()
    endif()
    set(_dirs)
    foreach(f IN LISTS _tests)
      get_filename_component(_d ${f} DIRECTORY)
      list(APPEND _dirs ${_d})
    endforeach()
    list(REMOVE_DUPLICATES _dirs)
    list(SORT _dirs)
    set(_prog ${top}_all_tests)
    set(_src)
    foreach(d IN LISTS _dirs)
      file(GLOB _found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
      list(APPEND _src ${_found})
    endforeach()
    # The tests' code compiles into an archive, <subsystem>_test_code, that
    # the program takes whole. The sanitizer build links the normal build's
    # archive (KYR_TEST_CODE_FROM names that build's folder) instead of
    # compiling the same code again: it is glue that neither build
    # instruments, so only the library and the test main differ.
    set(_code ${top}_test_code)
    add_executable(${_prog} ${CMAKE_SOURCE_DIR}/cmake/test-program.cpp)
    set_target_properties(${_prog} PROPERTIES AUTOMOC OFF)
    if(KYR_TEST_CODE_FROM)
      set(_archive ${KYR_TEST_CODE_FROM}/lib${_code}.a)
      target_link_libraries(${_prog} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_archive}>" kyr_testmain)
      set_property(TARGET ${_prog} APPEND PROPERTY LINK_DEPENDS ${_archive})
    else()
      add_library(${_code} STATIC ${_src})
      target_link_libraries(${_code} PRIVATE kyr_testmain)
      # A test's own code is glue around the program's library, which keeps
      # its optimisation: at -O0 with line tables (KYR_TEST_OPT) a test batch
      # compiles in a little over half its -O2 time (a sixth to a fifth less
      # than at -O1), the tests run as fast, since they spend their time in
      # the library, and a failure still names its file and line.
      target_compile_options(${_code} PRIVATE ${KYR_TEST_OPT})
      kyr_unity(${_code})
      kyr_autogen_follows_sources(${_code})
      # Every test source prints the Qt values it compares as text: the
      # printers come first, from the precompiled header when there is one.
      if(KYR_PCH)
        kyr_precompile(${_code} REUSE_FROM kyr_testmain)
      else()
        target_compile_options(${_code} PRIVATE -include ${CMAKE_SOURCE_DIR}/platform/testing/QtPrinters.h)
      endif()
      target_link_libraries(${_prog} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_code}>" kyr_testmain)
      add_dependencies(kyr_test_code ${_code})
    endif()
    if(KYR_TEST_EACH_IN_OWN_PROCESS)
      gtest_discover_tests(${_prog} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    endif()
    foreach(d IN LISTS _dirs)
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${d})
      string(REPLACE "/" "_" _name ${_rel})
      # The link is made when the program is linked; the folder's name is
      # also a target, so that building it builds the program.
      add_custom_command(TARGET ${_prog} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${_prog} ${_name}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
      add_custom_target(${_name})
      add_dependencies(${_name} ${_prog})
      if(NOT KYR_TEST_EACH_IN_OWN_PROCESS)
        add_test(NAME ${_name} COMMAND ${CMAKE_BINARY_DIR}/${_name})
        set_tests_properties(${_name} PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800)
        kyr_test_cost(${_name})
      endif()
    endforeach()
  endforeach()
endfunction()

# tools/peers/<name>/ and tools/pictures/<name>/ each read as one stand-alone
# program named <name>: the peers' simulators, started by hand beside the
# program (see the README), and the drawing tools (the controls and
# measure-area galleries, the equipment-state parts). All of them link into
# one program, kyr_tools, whose links those are, so that the headers they
# share are parsed once per unity batch and the program is linked once (see
# tools/harness/ToolPrograms.h). The
# tests build a simulator's peer code into themselves and run no tool, so the
# sanitizer build (KYR_EXTRAS off) leaves them all out.
function(kyr_add_tools)
  if(NOT KYR_EXTRAS)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/harness/*.cpp
       ${CMAKE_SOURCE_DIR}/tools/peers/*/*.cpp ${CMAKE_SOURCE_DIR}/tools/pictures/*/*.cpp)
  add_executable(kyr_tools ${_src})
  # The galleries show the program's own controls and windows.
  target_link_libraries(kyr_tools PRIVATE kyr_core)
  kyr_unity(kyr_tools)
  kyr_autogen_follows_sources(kyr_tools)
  set(_tools "")
  foreach(f IN LISTS _src)
    get_filename_component(_dir ${f} DIRECTORY)
    get_filename_component(_name ${_dir} NAME)
    if(NOT _name STREQUAL "harness")
      list(APPEND _tools ${_name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _tools)
  foreach(_name IN LISTS _tools)
    add_custom_command(TARGET kyr_tools POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink kyr_tools ${_name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
    # The tool's name is a target too, so that building it builds kyr_tools.
    add_custom_target(${_name})
    add_dependencies(${_name} kyr_tools)
  endforeach()
  # A tool started through its link finds its own main.
  add_test(NAME kyr_tools_links COMMAND ${CMAKE_BINARY_DIR}/robotloader_sim --help)
  set_tests_properties(kyr_tools_links PROPERTIES PASS_REGULAR_EXPRESSION "Usage: [^ ]*robotloader_sim")
endfunction()

# Each bench/<subsystem>/<name>.cpp reads as one Google Benchmark program,
# bench/bench_<name>;
# all of them link into one program, kyr_bench, whose links those are, so that
# the headers they share are parsed once per unity batch and the program is
# linked once (see bench/harness/BenchPrograms.h).
function(kyr_add_benchmarks)
  if(NOT KYR_EXTRAS)
    return()
  endif()
  file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*/*.cpp)
  list(FILTER _benches EXCLUDE REGEX "/bench/harness/")
  file(GLOB _harness CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/harness/*.cpp
       ${CMAKE_SOURCE_DIR}/bench/harness/*.h)
  add_executable(kyr_bench ${_benches} ${_harness})
  target_link_libraries(kyr_bench PRIVATE kyr_core benchmark::benchmark)
  # The start benchmark copies the shipped data from the source folder this
  # build was configured from, wherever the build folder lies. Only that file
  # carries the path (the others' compiler cache entries do not depend on
  # where the tree is), so it compiles on its own.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/bench/shell/startup_bench.cpp PROPERTIES
    COMPILE_DEFINITIONS KYR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SKIP_UNITY_BUILD_INCLUSION ON)
  set_target_properties(kyr_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  kyr_unity(kyr_bench)
  kyr_autogen_follows_sources(kyr_bench)
  foreach(b IN LISTS _benches)
    get_filename_component(_name ${b} NAME_WE)
    add_custom_command(TARGET kyr_bench POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink kyr_bench bench_${_name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bench VERBATIM)
    # The program's name is a target too, so that building it builds kyr_bench.
    add_custom_target(bench_${_name})
    add_dependencies(bench_${_name} kyr_bench)
    # Built and run once for a few iterations so that the harness stays proven.
    add_test(NAME bench_${_name}_smoke
             COMMAND ${CMAKE_BINARY_DIR}/bench/bench_${_name} --benchmark_min_time=0.001)
    # A benchmark whose one run is long may shrink it there (kyrbench::SmokeRun).
    set_tests_properties(bench_${_name}_smoke PROPERTIES ENVIRONMENT KYR_BENCH_SMOKE=1)
    kyr_test_cost(bench_${_name}_smoke)
  endforeach()
endfunction()

# With globbed sources, a header added since the last build is not run through
# moc on an incremental Ninja build: autogen only follows the headers of its
# last run, and its parse cache may hold a header read half-written. When a
# target's source list changes, its stamp and cache go, so that autogen runs
# again in the same build.
function(kyr_autogen_follows_sources target)
  get_target_property(_src ${target} SOURCES)
  string(REPLACE ";" "\n" _text "${_src}")
  set(_list ${CMAKE_BINARY_DIR}/autogen_sources/${target}.txt)
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL "${_text}\n")
    file(WRITE ${_list} "${_text}\n")
    file(REMOVE ${CMAKE_BINARY_DIR}/${target}_autogen/timestamp
                ${CMAKE_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
  endif()
endfunction()

# Unity builds: most of a translation unit's cost is parsing the same Qt,
# OpenCV and project headers, so the .cpp files of one folder compile
# together in batches. A batch stops at KYR_UNITY_BYTES of source or
# KYR_UNITY_FILES files, so that touching one file rebuilds a few dozen
# seconds of code, not a whole folder. A file that cannot share a unit with
# its neighbours carries SKIP_UNITY_BUILD_INCLUSION (see kyr_unity_exclude).
set(KYR_UNITY_BYTES 120000 CACHE STRING "Source bytes at most in one unity batch")
set(KYR_UNITY_FILES 12 CACHE STRING "Files at most in one unity batch")
function(kyr_unity target)
  if(NOT KYR_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # In a batch every file is an included file, so a class holding a type of
  # its file's anonymous namespace looks to GCC like a header's type with
  # internal linkage.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  get_target_property(_src ${target} SOURCES)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  list(SORT _src)
  set(_dir "")
  set(_batch 0)
  set(_bytes 0)
  set(_files 0)
  foreach(f IN LISTS _src)
    get_source_file_property(_skip ${f} SKIP_UNITY_BUILD_INCLUSION)
    if(_skip)
      continue()
    endif()
    # Batches follow the subsystem (the folder below the root): a batch of
    # small area folders costs what one of them alone did.
    file(RELATIVE_PATH _d ${CMAKE_SOURCE_DIR} ${f})
    string(REGEX REPLACE "/.*" "" _d "${_d}")
    file(SIZE ${f} _size)
    if(NOT _d STREQUAL _dir)
      set(_dir ${_d})
      math(EXPR _batch "${_batch} + 1")
      set(_bytes 0)
      set(_files 0)
    elseif(_files GREATER_EQUAL KYR_UNITY_FILES OR
           (_files GREATER 0 AND _bytes GREATER_EQUAL KYR_UNITY_BYTES))
      math(EXPR _batch "${_batch} + 1")
      set(_bytes 0)
      set(_files 0)
    endif()
    math(EXPR _bytes "${_bytes} + ${_size}")
    math(EXPR _files "${_files} + 1")
    set_source_files_properties(${f} PROPERTIES UNITY_GROUP "${_d}_${_batch}")
  endforeach()
endfunction()

# Files that cannot join a unity batch (listed with the reason beside them).
function(kyr_unity_exclude)
  foreach(f IN LISTS ARGN)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# moc on the project's own include folders only (see moc-own-includes.sh.in):
# every target of the build that runs moc runs it through the wrapper.
function(kyr_moc_own_includes)
  get_target_property(_moc Qt6::moc LOCATION)
  set(KYR_MOC_REAL ${_moc})
  set(KYR_MOC_SOURCE_DIR ${CMAKE_SOURCE_DIR})
  set(KYR_MOC_BINARY_DIR ${CMAKE_BINARY_DIR})
  set(_wrapper ${CMAKE_BINARY_DIR}/moc-own-includes.sh)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-own-includes.sh.in ${_wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(_dirs ${CMAKE_SOURCE_DIR})
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_sub DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
      get_target_property(_automoc ${_t} AUTOMOC)
      if(_automoc)
        set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE ${_wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()
