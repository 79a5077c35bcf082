# Zethport with a damaged input trace or a recording it cannot write.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_inputrec_test LABEL inputrec
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_inputrec_test.cpp
    LIBS halvane_zethport_runner)
endif()

# Keys held on the window recorded and replayed, and the assist script, on a
# virtual X server.
if(HALVANE_TESTS AND TARGET Zethport AND TARGET conform_shell_keys_halt)
  halvane_test(zethport_inputrec_window_test LABEL inputrec NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_inputrec_window_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp
    LIBS halvane_zethport_runner halvane_platform
    PROGRAMS keys_halt)
  target_compile_definitions(zethport_inputrec_window_test PRIVATE
    CONFORM_INPUT_DIR="${PROJECT_SOURCE_DIR}/tests/conform/input"
    CONFORM_SHELL_DIR="${CMAKE_BINARY_DIR}/conform_shells")
  add_dependencies(zethport_inputrec_window_test conform_shell_keys_halt gba_bios)
  halvane_test_window(zethport LABEL inputrec EXE zethport_inputrec_window_test TIMEOUT 300
    ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp")
endif()
