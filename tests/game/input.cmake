# Zethport's input automation switches, as a player sets them.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_input_test LABEL input
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_input_test.cpp
    LIBS halvane_zethport_runner)
endif()
