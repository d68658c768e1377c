# The tests whose code runs threads of its own: the watcher, the dispatcher,
# the review exchange, the sidecar, and the engine (its handle pool and diff
# helpers). The ThreadSanitizer build has only these.
set(TAVRO_THREADED_TESTS watcher_test dispatch_test review_test mcp_test core_test)

# tavro_test(NAME SOURCES a_test.cpp ... LIBS lib ... [LABELS label ...])
# A GoogleTest program run by ctest; each TEST becomes its own ctest case.
function(tavro_test name)
  if(NOT TAVRO_BUILD_TESTS)
    return()
  endif()
  if(TAVRO_TSAN AND NOT name IN_LIST TAVRO_THREADED_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  # The release build runs only the window tests; the rest run under ASan.
  if(NOT TAVRO_UNIT_TESTS AND NOT "window" IN_LIST labels)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE TAVRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             TAVRO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
