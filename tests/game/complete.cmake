# The built Zethport in each of its modes, with the artefacts each leaves.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_complete_test LABEL complete
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_complete_test.cpp
    INCLUDES ${PROJECT_SOURCE_DIR}/tests
    LIBS halvane_zethport_runner halvane_remote PNG::PNG)
endif()
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_complete_window_test LABEL complete NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_complete_window_test.cpp
    INCLUDES ${PROJECT_SOURCE_DIR}/tests
    LIBS halvane_zethport_runner halvane_remote PNG::PNG)
  halvane_test_window(zethport_complete LABEL complete EXE zethport_complete_window_test TIMEOUT 300
    ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp")
endif()
