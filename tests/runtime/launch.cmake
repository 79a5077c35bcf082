halvane_test(runtime_launch_test LABEL launch
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/game_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/save_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/launch_config_diff.cpp
  LIBS halvane_runtime)

halvane_fuzz_target(game_config SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_config_fuzz.cpp
  LIBS halvane_runtime)
halvane_fuzz_target(command_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_fuzz.cpp
  LIBS halvane_runtime)
