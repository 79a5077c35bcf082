# Zethport played headless as a player runs it, and a state saved in process.
if(HALVANE_TESTS AND TARGET Zethport)
  find_package(PNG REQUIRED)
  halvane_test(zethport_headless_test LABEL headless
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_headless_test.cpp
    LIBS halvane_zethport_runner halvane_run PNG::PNG)
  target_compile_definitions(zethport_headless_test PRIVATE
    HALVANE_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
endif()
