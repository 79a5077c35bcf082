set(config_dir ${CMAKE_CURRENT_LIST_DIR}/config)

halvane_test(runtime_launch_test LABEL launch
  SOURCES ${config_dir}/command_line_test.cpp
          ${config_dir}/game_config_test.cpp
          ${config_dir}/save_config_test.cpp
          ${config_dir}/launch_config_diff.cpp
  LIBS halvane_runtime)

halvane_fuzz_target(game_config SOURCES ${config_dir}/game_config_fuzz.cpp
  LIBS halvane_runtime)
halvane_fuzz_target(command_line SOURCES ${config_dir}/command_line_fuzz.cpp
  LIBS halvane_runtime)
