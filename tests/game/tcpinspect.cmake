# The sound and capture commands against Zethport's control port.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_inspect_test LABEL tcpinspect
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_inspect_test.cpp
    LIBS halvane_zethport_runner halvane_remote)
endif()
