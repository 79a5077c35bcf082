# The sound driver's status object that the hang report prints.
halvane_test(gba_mp2k_status_test LABEL idle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bus/mp2k_status_test.cpp
  LIBS halvane_gba)
