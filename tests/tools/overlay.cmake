# The sample menu drawn by the real window library, read back in a virtual X server.
halvane_test(menu_snapshot_test LABEL overlay NO_DISCOVER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_snapshot_test.cpp
  LIBS halvane_menu_snapshot halvane_gl_driver_pin)
halvane_test_window(menu_snapshot LABEL overlay EXE menu_snapshot_test
  ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/host/hostlib/lsan.supp")
