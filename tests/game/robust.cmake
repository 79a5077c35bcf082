# Zethport fed damaged BIOS images and savestates, and guests that never come
# back to where they present: every run ends by itself.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_robust_test LABEL robust TIMEOUT 900
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_robust_test.cpp
    LIBS halvane_zethport_runner halvane_run)
endif()

# Saves shared between runs, runs killed while they write, links and devices.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_save_files_test LABEL robust TIMEOUT 900
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_save_files_test.cpp
    LIBS halvane_zethport_runner)
endif()
