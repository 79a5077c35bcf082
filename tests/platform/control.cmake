# The guest thread started and joined apart, as control mode's core thread.
halvane_test(guest_thread_join_test LABEL control
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/guest_thread_join_test.cpp
  LIBS halvane_platform)
