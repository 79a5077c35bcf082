# Observe mode started on a run's machine.
halvane_test(observe_run_test LABEL control
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/observe_run_test.cpp
  LIBS halvane_run)
