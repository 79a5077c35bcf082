# The touch clock the window backend stamps its pointer events with.
halvane_test(touch_clock_test LABEL backend
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/touch/touch_clock_test.cpp
  LIBS halvane_remote)
