# A run whose game has a touch handler: claims, layout, the VBlank hook.
if(TARGET halvane_zethport_runner)
  halvane_test(run_touch_test LABEL touchauto
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/run_touch_test.cpp
    LIBS halvane_run halvane_zethport_runner)
endif()
