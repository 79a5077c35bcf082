# Mod-state providers and the MODS payload.
halvane_test(mods_state_test LABEL state
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mod_state_test.cpp
  LIBS halvane_mods)
