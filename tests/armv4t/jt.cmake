# Jump tables, pointer tables and the discovery driver. The driver cases run
# over the finder's cross-assembled fixture (finder.cmake) and the synthetic
# cartridge image.
if(HALVANE_TESTS)
  halvane_test(armv4t_jt_test LABEL jt
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/jt_recovery_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/jt_driver_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/jt_property_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/jt_random.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder_random.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder_fixture.cpp
    LIBS halvane_armv4t halvane_synthetic_rom)
  target_compile_definitions(armv4t_jt_test PRIVATE
    HALVANE_FINDER_FIXTURE="${finder_fixture}" HALVANE_FINDER_SYMBOLS="${finder_symbols}")
  if(TARGET finder_fixture)
    add_dependencies(armv4t_jt_test finder_fixture)
  endif()

  # The report switch is read once per process. A skipped case would mean the
  # variable did not arrive, which must not pass.
  halvane_test_process(report LABEL jt EXE armv4t_jt_test
    FILTER "JumpTableReport.*:JumpTableRecovery.RepeatsAndOverlaps" ENV "HALVANE_JT_REPORT=")
  set_tests_properties(jt.report PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

halvane_fuzz_target(discovery
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jt_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/jt_random.cpp
          ${CMAKE_CURRENT_LIST_DIR}/finder_random.cpp
  LIBS halvane_armv4t)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(finder_scale ${CMAKE_CURRENT_LIST_DIR}/finder_scale.cpp)
    target_link_libraries(finder_scale PRIVATE halvane_armv4t halvane_synthetic_rom
                          benchmark::benchmark halvane_flags)
  endif()
endif()
