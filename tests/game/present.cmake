# Zethport in a window on a virtual X server: present-in-place, frame dumps
# and the resize-driven view as a player meets them.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_present_test LABEL present NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_present_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp
    LIBS halvane_zethport_runner halvane_platform)
  halvane_test_window(zethport LABEL present EXE zethport_present_test TIMEOUT 300
    ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp")
endif()
