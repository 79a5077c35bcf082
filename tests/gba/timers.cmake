# Timers and serial port: steps, cascades, overflow requests and the
# sound-FIFO refill; transfers without a partner, a link-port device's
# routing and attachment; the payload load; a catch-up shaped frame.
set(timers_dir ${CMAKE_CURRENT_LIST_DIR}/timers)

halvane_test(gba_timers_test LABEL timers
  SOURCES ${timers_dir}/timers_test.cpp ${timers_dir}/serial_test.cpp
          ${timers_dir}/timers_state_test.cpp ${timers_dir}/timers_frame_test.cpp
  LIBS halvane_gba)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(gba_timers_bench ${timers_dir}/timers_bench.cpp)
    target_link_libraries(gba_timers_bench PRIVATE halvane_gba benchmark::benchmark halvane_flags)
  endif()
endif()
