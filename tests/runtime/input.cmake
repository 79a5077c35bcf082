halvane_test(input_automation_test LABEL input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/input_trace_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run/demo_input_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run/assist_script_test.cpp
  LIBS halvane_run)
