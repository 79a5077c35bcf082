halvane_test(armv4t_top_level_bridge_test LABEL headless
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge/top_level_bridge_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS demo)
