# Reference interpreter: table tests on small buses, the bare machine (real
# bus + interpreter + post-boot registers, reused by later suites), our own
# conformance program and the public CPU test programs.
if(HALVANE_TESTS)
  add_library(halvane_bare_machine STATIC ${CMAKE_CURRENT_LIST_DIR}/bare_machine.cpp)
  target_include_directories(halvane_bare_machine PUBLIC ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/tests/roms/common)
  target_link_libraries(halvane_bare_machine PUBLIC halvane_gba halvane_armv4t
                        PRIVATE halvane_flags)
endif()

halvane_test(armv4t_interp_test LABEL interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interp_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interp_alu_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interp_memory_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interp_psr_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interp_cycles_test.cpp
  LIBS halvane_armv4t)

halvane_test(armv4t_interp_programs_test LABEL interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interp_programs_test.cpp
  LIBS halvane_bare_machine
  PROGRAMS cpu_conformance)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(armv4t_interp_alloc_test LABEL interp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interp_alloc_test.cpp
  LIBS halvane_bare_machine halvane_alloc_counter
  PROGRAMS cpu_conformance)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(armv4t_interp_bench ${CMAKE_CURRENT_LIST_DIR}/interp_bench.cpp)
    target_link_libraries(armv4t_interp_bench PRIVATE halvane_bare_machine halvane_test_support
                          benchmark::benchmark halvane_flags)
  endif()
endif()

halvane_fuzz_target(interp SOURCES ${CMAKE_CURRENT_LIST_DIR}/interp_fuzz.cpp LIBS halvane_armv4t)
