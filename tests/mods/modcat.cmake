# Mod catalog records, the mod files' value forms and package manifests.
set(modcat_dir ${CMAKE_CURRENT_LIST_DIR}/catalog)

halvane_test(mods_catalog_test LABEL modcat
  SOURCES ${modcat_dir}/mod_catalog_test.cpp ${modcat_dir}/manifest_test.cpp
  LIBS halvane_mods)

# Large inputs: bounded so a reader that loops or grows without end fails.
halvane_test(mods_manifest_hostile_test LABEL modcat TIMEOUT 60
  SOURCES ${modcat_dir}/manifest_hostile_test.cpp
  LIBS halvane_mods)

halvane_fuzz_target(mod_manifest
  SOURCES ${modcat_dir}/manifest_fuzz.cpp
  LIBS halvane_mods)
