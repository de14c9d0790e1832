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

# Every folder named tests/ becomes one test program named after its path
# (platform/base/tests -> platform_base_tests); each test runs as its own
# CTest entry so that ctest -j spreads them.
function(kyr_add_test_folders)
  set(_tests)
  foreach(top IN ITEMS platform ${KYR_SUBSYSTEMS} tools)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${top}/*.cpp)
    list(FILTER _found INCLUDE REGEX "/tests/[^/]+\\.cpp$")
    list(APPEND _tests ${_found})
  endforeach()
  set(_dirs)
  foreach(f IN LISTS _tests)
    get_filename_component(_d ${f} DIRECTORY)
    list(APPEND _dirs ${_d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  foreach(d IN LISTS _dirs)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${d})
    string(REPLACE "/" "_" _name ${_rel})
    file(GLOB _src CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    add_executable(${_name} ${_src})
    target_link_libraries(${_name} PRIVATE kyr_testmain)
    kyr_autogen_follows_sources(${_name})
    kyr_precompile(${_name} REUSE_FROM kyr_testmain)
    gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endforeach()
endfunction()

# tools/<name>/ holds one stand-alone simulator program named <name>.
function(kyr_add_tools)
  file(GLOB _entries ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(d IN LISTS _entries)
    if(IS_DIRECTORY ${d})
      get_filename_component(_name ${d} NAME)
      file(GLOB _src CONFIGURE_DEPENDS ${d}/*.cpp)
      if(_src)
        add_executable(${_name} ${_src})
        target_link_libraries(${_name} PRIVATE kyr_platform)
      endif()
    endif()
  endforeach()
endfunction()

# Each bench/*.cpp is one Google Benchmark program.
function(kyr_add_benchmarks)
  file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(b IN LISTS _benches)
    get_filename_component(_name ${b} NAME_WE)
    add_executable(bench_${_name} ${b})
    target_link_libraries(bench_${_name} PRIVATE kyr_core benchmark::benchmark)
    set_target_properties(bench_${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    # Built and run once for a few iterations so that the harness stays proven.
    add_test(NAME bench_${_name}_smoke
             COMMAND bench_${_name} --benchmark_min_time=0.001)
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
