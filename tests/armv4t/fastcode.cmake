# Fast forms of translated code: where the emitter places them. Their runs
# against the slow forms are the conformance and differential twins with
# HALVANE_FAST_BLOCKS=0 (conform.cmake, lower.cmake).
if(HALVANE_TESTS)
  halvane_test(armv4t_fast_run_test LABEL fastcode
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/emit/fast_run_test.cpp
    LIBS halvane_armv4t)
  halvane_test(armv4t_direct_entry_test LABEL fastcode
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/emit/direct_entry_test.cpp
    LIBS halvane_armv4t)
endif()
