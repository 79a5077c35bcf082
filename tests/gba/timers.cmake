# Timers and serial port: steps, cascades, overflow requests and the
# sound-FIFO refill; transfers without a partner, a link-port device's
# routing and attachment; the payload load; a catch-up shaped frame.
set(timers_dir ${CMAKE_CURRENT_LIST_DIR}/timers)

halvane_test(gba_timers_test LABEL timers
  SOURCES ${timers_dir}/timers_test.cpp ${timers_dir}/serial_test.cpp
          ${timers_dir}/timers_state_test.cpp ${timers_dir}/timers_frame_test.cpp
  LIBS halvane_gba)
