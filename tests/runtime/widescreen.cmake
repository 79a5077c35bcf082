# What a run resets and publishes for the widened frame's hooks.
halvane_test(run_picture_hooks_test LABEL widescreen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/picture_hooks_test.cpp
  LIBS halvane_run halvane_zethport_runner)
