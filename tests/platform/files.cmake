halvane_test(platform_files_test LABEL files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/file_dialogs_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fake_dialog_program.cpp
  LIBS halvane_platform)
