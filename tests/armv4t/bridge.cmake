# The interpreter bridge for dispatch misses, the forced-interpreter step, the
# instruction probe, and whole programs on the runner.
set(bridge_dir ${CMAKE_CURRENT_LIST_DIR}/bridge)

halvane_test(armv4t_bridge_runner_test LABEL bridge
  SOURCES ${bridge_dir}/runner_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS cpu_conformance sys_conformance bios_calls bios keys_halt
  TIMEOUT 300)

halvane_test(armv4t_bridge_test LABEL bridge
  SOURCES ${bridge_dir}/bridge_test.cpp ${bridge_dir}/force_interp_test.cpp
          ${bridge_dir}/probe_test.cpp
          ${bridge_dir}/fixtures.c
  LIBS halvane_guest_runner halvane_translated_c
  INCLUDES ${bridge_dir} ${CMAKE_CURRENT_LIST_DIR}/../runtime/dispatch)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(armv4t_force_interp_bench ${bridge_dir}/force_interp_bench.cpp)
    target_link_libraries(armv4t_force_interp_bench PRIVATE halvane_guest_runner
                          benchmark::benchmark halvane_flags)
  endif()
endif()
