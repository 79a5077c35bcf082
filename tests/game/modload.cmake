# Zethport with a mods folder the catalog cannot use.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_mods_test LABEL modload
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_mods_test.cpp
    LIBS halvane_zethport_runner)
endif()
