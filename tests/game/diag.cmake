# What Zethport leaves at the end of a headless run, and its write trace.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_exit_artifacts_test LABEL diag
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_exit_artifacts_test.cpp
    LIBS halvane_zethport_runner)
  halvane_test(zethport_control_diag_test LABEL diag
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_control_diag_test.cpp
    LIBS halvane_zethport_runner)
endif()
