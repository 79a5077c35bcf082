halvane_test(core_step_test LABEL headless
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/core_step_test.cpp
  LIBS halvane_run)
