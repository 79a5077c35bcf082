# Zethport on the demo driven through its control port, and watched through
# its observe port beside a window on a virtual X server.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_control_test LABEL control
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_control_test.cpp
    LIBS halvane_zethport_runner)
  halvane_test(zethport_observe_test LABEL control NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_observe_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp
    LIBS halvane_zethport_runner halvane_platform)
  halvane_test_window(zethport_observe LABEL control EXE zethport_observe_test TIMEOUT 300
    ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp")
endif()
