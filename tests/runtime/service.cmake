# The player's settings: the file's keys applied, the pause menu's changes
# stored, and the file beside the program read at start-up.
halvane_test(user_settings_test LABEL service
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings/apply_user_setting_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/settings/persist_user_settings_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/host/ini/ini_test_files.cpp
  LIBS halvane_host)
