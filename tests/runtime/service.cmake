# The player's settings: the file's keys applied, the pause menu's changes
# stored, and the file beside the program read at start-up.
halvane_test(user_settings_test LABEL service
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings/apply_user_setting_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/settings/persist_user_settings_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/host/ini/ini_test_files.cpp
  LIBS halvane_host)

if(TARGET halvane_zethport_runner)
  halvane_test(settings_start_test LABEL service
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/settings_start_test.cpp
            ${PROJECT_SOURCE_DIR}/tests/host/ini/ini_test_files.cpp
    LIBS halvane_run halvane_zethport_runner)
endif()
