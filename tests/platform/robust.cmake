# Files shared between runs or that are not plain files.
halvane_test(platform_robust_test LABEL robust
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/durable_target_test.cpp
  LIBS halvane_platform)
