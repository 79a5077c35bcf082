halvane_test(run_startup_test LABEL startup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/run_callbacks_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run/run_netplay_test.cpp
  LIBS halvane_run halvane_zethport_runner)
