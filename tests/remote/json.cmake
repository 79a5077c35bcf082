# The JSON reader of request lines: parse table, lookups, error replies.
halvane_test(remote_json_test LABEL json
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_reader_test.cpp
  LIBS halvane_remote)

# Under a comma locale: its own process, with the locale in its environment.
if(HALVANE_TESTS)
  add_executable(remote_json_locale_test ${CMAKE_CURRENT_LIST_DIR}/json_locale_test.cpp)
  target_link_libraries(remote_json_locale_test PRIVATE halvane_remote GTest::gtest_main
                        halvane_flags)
endif()
halvane_test_process(comma_locale LABEL json EXE $<TARGET_FILE:remote_json_locale_test>
  ENV LC_ALL= LC_NUMERIC=de_DE.UTF-8)
if(HALVANE_TESTS)
  set_tests_properties(json.comma_locale PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

halvane_fuzz_target(json_request SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_reader_fuzz.cpp
  LIBS halvane_remote)
