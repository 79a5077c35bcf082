# The mod state sidecar file.
set(modside_dir ${CMAKE_CURRENT_LIST_DIR}/sidecar)

find_package(ZLIB REQUIRED)
halvane_test(mods_sidecar_test LABEL modside
  SOURCES ${modside_dir}/mod_sidecar_test.cpp
  LIBS halvane_mods ZLIB::ZLIB)

halvane_fuzz_target(mod_sidecar
  SOURCES ${modside_dir}/sidecar_fuzz.cpp
  LIBS halvane_mods)
