# Loading the mod catalog and the user's mod state file.
set(modload_dir ${CMAKE_CURRENT_LIST_DIR}/catalog)

halvane_test(mods_load_test LABEL modload
  SOURCES ${modload_dir}/catalog_load_test.cpp ${modload_dir}/mod_state_file_test.cpp
  LIBS halvane_mods)

halvane_fuzz_target(mod_state
  SOURCES ${modload_dir}/mod_state_fuzz.cpp
  LIBS halvane_mods)
