# The launcher window on the recording table.
halvane_test(launcher_test LABEL launcher
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/launcher_test.cpp
  LIBS halvane_fake_raylib halvane_host)
