# Zethport's launcher as a player meets it, on a virtual X server.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_launcher_test LABEL launcher NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_launcher_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp
    LIBS halvane_zethport_runner halvane_platform)
  halvane_test_window(zethport LABEL launcher EXE zethport_launcher_test
    ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp")
endif()
