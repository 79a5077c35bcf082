# Damaged input traces and a recorder that cannot write.
halvane_test(input_trace_bounds_test LABEL inputrec
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/input_trace_bounds_test.cpp
  LIBS halvane_run)
halvane_fuzz_target(input_trace
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/input_trace_fuzz.cpp
  LIBS halvane_run)
