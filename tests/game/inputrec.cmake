# Zethport with a damaged input trace or a recording it cannot write.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_inputrec_test LABEL inputrec
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_inputrec_test.cpp
    LIBS halvane_zethport_runner)
endif()
