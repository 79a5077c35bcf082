# Cycle budget and hardware catch-up on a real bus with the picture chip's
# timing; the probe and phase-timing switches each in a process of their own.
set(catchup_dir ${CMAKE_CURRENT_LIST_DIR}/catchup)

halvane_test(runtime_catchup_test LABEL catchup
  SOURCES ${catchup_dir}/catch_up_test.cpp
  LIBS halvane_runtime)
