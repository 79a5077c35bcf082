halvane_test(platform_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/durable_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
  LIBS halvane_platform)
