halvane_test(run_machine_test LABEL machine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/view_setup_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run/run_machine_test.cpp
  LIBS halvane_run halvane_zethport_runner)
