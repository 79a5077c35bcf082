halvane_test(gba_digest_test LABEL digest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/digest/digest_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bios_image_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rom_header_test.cpp
  LIBS halvane_gba
  PROGRAMS smoke)

halvane_fuzz_target(rom_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/rom_header_fuzz.cpp
  LIBS halvane_gba)
