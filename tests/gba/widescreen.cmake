# The widened frame and its hooks, the picture mod hooks, a fuzz target with
# random hook answers and a benchmark (a program, never a timed test).
set(widescreen_dir ${CMAKE_CURRENT_LIST_DIR}/ppu)

halvane_fuzz_target(compose_wide SOURCES ${widescreen_dir}/compose_wide_fuzz.cpp
                    LIBS halvane_gba)
if(NOT HALVANE_TESTS)
  return()
endif()

halvane_test(gba_widescreen_test LABEL widescreen
  SOURCES ${widescreen_dir}/compose_wide_test.cpp ${widescreen_dir}/mod_hooks_test.cpp
  LIBS halvane_gba halvane_ppu_scenes)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(compose_wide_bench ${widescreen_dir}/compose_wide_bench.cpp)
  target_link_libraries(compose_wide_bench PRIVATE halvane_ppu_scenes benchmark::benchmark
                        halvane_flags)
endif()
