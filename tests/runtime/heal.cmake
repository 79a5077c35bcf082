# Self-heal: the compiler run through fake compilers, backend and switch
# tables, the choice of code image, and whole heals with the host compiler
# into temporary caches.
halvane_test(runtime_heal_test LABEL heal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/selfheal/heal_test.cpp
  LIBS halvane_runtime halvane_empty_dispatch_tables)
if(TARGET runtime_heal_test)
  target_compile_definitions(runtime_heal_test PRIVATE
    HALVANE_TEST_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()

# The heal program translated without the code it reaches through computed
# addresses: healed, warm-loaded and bridged runs against the interpreter,
# one process per case.
if(NOT HALVANE_GBA_PROGRAMS OR NOT ARM_READELF OR NOT HALVANE_BIOS_IMAGE)
  return()
endif()
set(heal_elf ${HALVANE_GBA_PROGRAMS_DIR}/heal.elf)
set(heal_rom ${HALVANE_GBA_PROGRAMS_DIR}/heal.gba)
set(heal_gen ${CMAKE_CURRENT_BINARY_DIR}/heal_rom)
set(roms ${PROJECT_SOURCE_DIR}/tests/roms)
add_custom_command(OUTPUT ${heal_gen}/heal.toml ${heal_gen}/heal_symbols.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${heal_gen}
  COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${heal_elf} -DOUT=${heal_gen}/heal.toml
          -DEXCLUDE=^heal_miss_ -P ${roms}/common/translation_seeds.cmake
  COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${heal_elf}
          -DOUT=${heal_gen}/heal_symbols.h -DPREFIX=HEAL_
          -DNAMES=heal_miss_thumb_leaf,heal_miss_arm_bx,heal_miss_calls_translated,heal_miss_long_loop,ram_slot
          -P ${roms}/wsfield/symbols.cmake
  DEPENDS gba_heal ${heal_rom} ${roms}/common/translation_seeds.cmake ${roms}/wsfield/symbols.cmake
  COMMENT "Seeds and symbols of the heal program" VERBATIM)
add_custom_target(heal_rom_seeds DEPENDS ${heal_gen}/heal.toml ${heal_gen}/heal_symbols.h)
halvane_add_translated_executable(heal_rom_test
  ROM ${heal_rom} CONFIG ${heal_gen}/heal.toml
  BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/selfheal/heal_rom_test.cpp
  LIBRARIES halvane_guest_runner halvane_test_support GTest::gtest_main
  DEPENDS gba_bios gba_heal heal_rom_seeds)
target_include_directories(heal_rom_test PRIVATE ${heal_gen})
target_compile_definitions(heal_rom_test PRIVATE HEAL_PROGRAM="${heal_rom}")
foreach(case HealsIntoTheCacheThenWarmLoads RamRoutineReplacedInPlaceHealsAfresh
             RecompileOffBridgesAndPasses)
  halvane_test_process(rom_${case} LABEL heal EXE $<TARGET_FILE:heal_rom_test>
    FILTER HealRom.${case} TIMEOUT 600)
endforeach()
