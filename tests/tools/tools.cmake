halvane_test(romfix_test LABEL tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rom_program_test.cpp
  LIBS halvane_romfix
  PROGRAMS smoke)

halvane_fuzz_target(romfix SOURCES ${CMAKE_CURRENT_LIST_DIR}/romfix_fuzz.cpp LIBS halvane_romfix)
