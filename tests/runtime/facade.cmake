# The host-window facade on a fake backend of gmock parts, the frame pacer on
# a hand-moved clock, and whether a window is available under each DISPLAY
# value, one process each.
set(facade_dir ${CMAKE_CURRENT_LIST_DIR}/window)
halvane_test(host_window_test LABEL facade
  SOURCES ${facade_dir}/host_window_test.cpp ${facade_dir}/host_window_forward_test.cpp
  LIBS halvane_host)
halvane_test(frame_pacer_test LABEL facade
  SOURCES ${facade_dir}/frame_pacer_test.cpp
  LIBS halvane_host halvane_alloc_counter)
halvane_test(window_available_test LABEL facade NO_DISCOVER
  SOURCES ${facade_dir}/window_available_test.cpp
  LIBS halvane_host)
halvane_test_process(display_unset LABEL facade EXE window_available_test
  FILTER WindowAvailable.NotWithoutDisplay)
halvane_test_process(display_empty LABEL facade EXE window_available_test
  FILTER WindowAvailable.NotWithEmptyDisplay ENV "DISPLAY=")
halvane_test_process(display_set LABEL facade EXE window_available_test
  FILTER WindowAvailable.WithDisplay ENV "DISPLAY=:99")
if(TEST facade.display_unset)
  set_tests_properties(facade.display_unset PROPERTIES ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
endif()
halvane_benchmark(frame_pacer_bench SOURCES ${facade_dir}/frame_pacer_bench.cpp LIBS halvane_host)
