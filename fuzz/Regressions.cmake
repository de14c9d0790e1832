# The crash inputs the fuzzers found, kept in fuzz/regressions/<harness>/ and
# replayed by the test suite: the harness built as a plain program
# (fuzz/ReplayMain.cpp) runs them in the order of their names, so an input
# that needs the one before it (a seed) gets it.
#
#   kyr_fuzz_regression(<harness>)
function(kyr_fuzz_regression harness)
  file(GLOB _inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/regressions/${harness}/*)
  list(FILTER _inputs EXCLUDE REGEX "/\\.[^/]*$")
  list(SORT _inputs)
  add_executable(${harness}_replay ${CMAKE_SOURCE_DIR}/fuzz/${harness}.cpp ${CMAKE_SOURCE_DIR}/fuzz/FuzzEnv.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(${harness}_replay PRIVATE kyr_platform)
  add_test(NAME fuzz_regression_${harness} COMMAND ${harness}_replay ${_inputs})
  set_tests_properties(fuzz_regression_${harness} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

kyr_fuzz_regression(settings_file_fuzz)
