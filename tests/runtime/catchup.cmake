# Cycle budget and hardware catch-up on a real bus with the picture chip's
# timing; the probe and phase-timing switches each in a process of their own.
set(catchup_dir ${CMAKE_CURRENT_LIST_DIR}/catchup)

halvane_test(runtime_catchup_test LABEL catchup
  SOURCES ${catchup_dir}/catch_up_test.cpp ${catchup_dir}/catch_up_env_test.cpp
          ${catchup_dir}/timer_overflow_test.cpp
  LIBS halvane_runtime)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(runtime_catchup_alloc_test LABEL catchup
  SOURCES ${catchup_dir}/catch_up_alloc_test.cpp
  LIBS halvane_runtime halvane_alloc_counter)

halvane_test_process(cyc_probe_unset LABEL catchup EXE runtime_catchup_test
  FILTER CycProbeEnv.NoLineWithoutAnUpperBound ENV HALVANE_CYC_LO=0)
halvane_test_process(cyc_probe_window LABEL catchup EXE runtime_catchup_test
  FILTER CycProbeEnv.WindowAroundTheClockPrintsItsLines ENV HALVANE_CYC_LO=8 HALVANE_CYC_HI=16)
# Read before main: on for anything but exactly "0".
foreach(v IN ITEMS 1 0 00 empty)
  set(value ${v})
  if(v STREQUAL "empty")
    set(value "")
  endif()
  halvane_test_process(phase_prof_${v} LABEL catchup EXE runtime_catchup_test
    FILTER PhaseProf.* ENV HALVANE_PHASE_PROF=${value})
endforeach()

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(runtime_tick_bench ${catchup_dir}/tick_bench.cpp)
    target_link_libraries(runtime_tick_bench PRIVATE halvane_runtime benchmark::benchmark
                          halvane_flags)
  endif()
endif()
