# Zethport refusing or applying the mods selected beside it.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_mod_apply_test LABEL modapply
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_mod_apply_test.cpp
    LIBS halvane_zethport_runner)
endif()
