if(TARGET Zethport)
  halvane_test(zethport_machine_test LABEL machine
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_machine_test.cpp
    LIBS halvane_zethport_runner)
endif()
