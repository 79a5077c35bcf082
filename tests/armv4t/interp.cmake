# Reference interpreter: table tests on small buses, and on the bare machine
# (tests/support) our own conformance program and the public CPU test programs.
set(interp_dir ${CMAKE_CURRENT_LIST_DIR}/interpreter)

halvane_test(armv4t_interp_test LABEL interp
  SOURCES ${interp_dir}/interp_fixture.cpp
          ${interp_dir}/interp_alu_test.cpp
          ${interp_dir}/interp_memory_test.cpp
          ${interp_dir}/interp_psr_test.cpp
          ${interp_dir}/interp_cycles_test.cpp
  LIBS halvane_armv4t)

halvane_test(armv4t_interp_programs_test LABEL interp
  SOURCES ${interp_dir}/interp_programs_test.cpp
  LIBS halvane_bare_machine
  PROGRAMS cpu_conformance)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(armv4t_interp_alloc_test LABEL interp
  SOURCES ${interp_dir}/interp_alloc_test.cpp
  LIBS halvane_bare_machine halvane_alloc_counter
  PROGRAMS cpu_conformance)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(armv4t_interp_bench ${interp_dir}/interp_bench.cpp)
    target_link_libraries(armv4t_interp_bench PRIVATE halvane_bare_machine halvane_test_support
                          benchmark::benchmark halvane_flags)
  endif()
endif()

halvane_fuzz_target(interp SOURCES ${interp_dir}/interp_fuzz.cpp LIBS halvane_armv4t)
