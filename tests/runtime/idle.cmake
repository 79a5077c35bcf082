# Idle-loop elision, the hang watchdog, the PC sampler and the exit reports,
# on a real bus with the irq tests' mini BIOS. fixtures.c (both folders) is
# built as translated code.
set(idle_dir ${CMAKE_CURRENT_LIST_DIR}/idle)
set(idle_fixtures ${idle_dir}/fixtures.c ${CMAKE_CURRENT_LIST_DIR}/irq/fixtures.c)
set(watchdog_dir ${CMAKE_CURRENT_LIST_DIR}/watchdog)

halvane_test(runtime_idle_test LABEL idle
  SOURCES ${idle_dir}/idle_test.cpp ${idle_dir}/equivalence_test.cpp
          ${watchdog_dir}/hang_dump_test.cpp ${watchdog_dir}/sampler_test.cpp ${idle_fixtures}
  LIBS halvane_runtime halvane_gba halvane_platform halvane_translated_c
       halvane_empty_dispatch_tables
  INCLUDES ${idle_dir} ${CMAKE_CURRENT_LIST_DIR}/irq)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(runtime_idle_alloc_test LABEL idle
  SOURCES ${idle_dir}/idle_alloc_test.cpp
  LIBS halvane_runtime halvane_alloc_counter)

# Switches read once: each case runs only as its own process with its environment.
if(HALVANE_TESTS)
  add_executable(runtime_idle_switch_test ${idle_dir}/switch_test.cpp ${idle_fixtures})
  target_link_libraries(runtime_idle_switch_test PRIVATE halvane_runtime halvane_gba
                        halvane_platform halvane_translated_c halvane_empty_dispatch_tables
                        halvane_test_support GTest::gtest_main halvane_flags)
  target_include_directories(runtime_idle_switch_test PRIVATE ${idle_dir}
                             ${CMAKE_CURRENT_LIST_DIR}/irq)
endif()
set(idle_swi $<TARGET_FILE:runtime_idle_switch_test>)
halvane_test_process(switch_idle_elision_zero LABEL idle EXE ${idle_swi}
  FILTER IdleSwitch.ElisionOffRecordsNothing ENV HALVANE_IDLE_ELISION=0)
halvane_test_process(switch_vcount_spin_elision_zero LABEL idle EXE ${idle_swi}
  FILTER IdleSwitch.VcountSpinOffMakesPlainVisits ENV HALVANE_VCOUNT_SPIN_ELISION=0)
halvane_test_process(switch_hang_watchdog_ram_spin LABEL idle EXE ${idle_swi}
  FILTER HangSwitch.RamSpinFiresOnce ENV HALVANE_HANG_WATCHDOG=1 HALVANE_HANG_SECONDS=1)
halvane_test_process(switch_hang_watchdog_halting_guest LABEL idle EXE ${idle_swi}
  FILTER HangSwitch.HaltingEveryFrameNeverFires ENV HALVANE_HANG_WATCHDOG=1 HALVANE_HANG_SECONDS=1)
halvane_test_process(switch_hang_watchdog_off LABEL idle EXE ${idle_swi}
  FILTER HangSwitch.OffNeverFires ENV HALVANE_HANG_WATCHDOG=0 HALVANE_HANG_SECONDS=1)
halvane_test_process(switch_hang_seconds_zero LABEL idle EXE ${idle_swi}
  FILTER HangSwitch.LimitIsFourSeconds ENV HALVANE_HANG_WATCHDOG=1 HALVANE_HANG_SECONDS=0)
halvane_test_process(switch_hang_seconds_abc LABEL idle EXE ${idle_swi}
  FILTER HangSwitch.LimitIsFourSeconds ENV HALVANE_HANG_WATCHDOG=1 HALVANE_HANG_SECONDS=abc)
halvane_test_process(switch_hang_seconds_unset LABEL idle EXE ${idle_swi}
  FILTER HangSwitch.LimitIsFourSeconds ENV HALVANE_HANG_WATCHDOG=yes)
halvane_test_process(switch_sample LABEL idle EXE ${idle_swi}
  FILTER SampleSwitch.ExitReportAfterTheRun ENV HALVANE_SAMPLE=1)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(runtime_idle_bench ${idle_dir}/idle_bench.cpp)
    target_link_libraries(runtime_idle_bench PRIVATE halvane_runtime benchmark::benchmark
                          halvane_flags)
  endif()
endif()
