# Zethport on the demo driven through its control port.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_control_test LABEL control
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_control_test.cpp
    LIBS halvane_zethport_runner)
endif()
