# The game's guest-PC hooks and its RAM-code dispatch hook called directly on
# a real bus: one binary without translated twins, one with recording twins.
halvane_test(gamehooks_guest_test LABEL gamehooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/guest_hooks_test.cpp
  LIBS halvane_game halvane_fake_raylib)
halvane_test(gamehooks_ram_test LABEL gamehooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ram_code_hook_test.cpp
  LIBS halvane_game halvane_fake_raylib)

# A test program with the decompressor entry and the copy routine where the
# game keeps them, translated into a shell of its own and run headless.
if(NOT HALVANE_GBA_PROGRAMS OR NOT ARM_READELF OR NOT HALVANE_BIOS_IMAGE OR NOT TARGET Zethport)
  return()
endif()
set(gh_roms ${PROJECT_SOURCE_DIR}/tests/roms)
set(gh_elf ${HALVANE_GBA_PROGRAMS_DIR}/gamehooks.elf)
set(gh_rom ${HALVANE_GBA_PROGRAMS_DIR}/gamehooks-sram.gba)
set(gh_gen ${CMAKE_CURRENT_BINARY_DIR}/gamehooks)
add_custom_command(OUTPUT ${gh_gen}/gamehooks.toml ${gh_gen}/gamehooks_symbols.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gh_gen}
  COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${gh_elf}
          -DSEEDS=${gh_roms}/common/translation_seeds.cmake
          -DEXTRA=${gh_roms}/gamehooks/translation.toml -DOUT=${gh_gen}/gamehooks.toml
          -P ${gh_roms}/gamehooks/translation_config.cmake
  COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${gh_elf}
          -DOUT=${gh_gen}/gamehooks_symbols.h -DNAMES=corrupt_header,copy_data -DPREFIX=GAMEHOOKS_
          -P ${gh_roms}/wsfield/symbols.cmake
  DEPENDS gba_gamehooks ${gh_elf} ${gh_roms}/common/translation_seeds.cmake
          ${gh_roms}/gamehooks/translation.toml ${gh_roms}/gamehooks/translation_config.cmake
          ${gh_roms}/wsfield/symbols.cmake
  COMMENT "Translation configuration of gamehooks" VERBATIM)
add_custom_target(gamehooks_seeds DEPENDS ${gh_gen}/gamehooks.toml ${gh_gen}/gamehooks_symbols.h)

set(gh_digest ${gh_gen}/gamehooks_digest.cpp)
add_custom_command(OUTPUT ${gh_digest}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${gh_rom} -DOUTPUT=${gh_digest} -DNAMESPACE=zeth
          -DFUNCTION=zeth_rom_sha1 -P ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
  DEPENDS gba_gamehooks ${gh_rom} ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
  COMMENT "ROM digest for the gamehooks shell" VERBATIM)
halvane_add_translated_executable(gamehooks_shell ROM ${gh_rom} CONFIG ${gh_gen}/gamehooks.toml
  BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
  SOURCES ${PROJECT_SOURCE_DIR}/game/entry/main.cpp ${gh_digest} LIBRARIES halvane_game
  DEPENDS gba_bios gba_gamehooks gamehooks_seeds)

halvane_test(gamehooks_shell_test LABEL gamehooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamehooks_shell_test.cpp
  LIBS halvane_zethport_runner
  INCLUDES ${gh_gen}
  TIMEOUT 300)
add_dependencies(gamehooks_shell_test gamehooks_shell gba_bios gamehooks_seeds)
target_compile_definitions(gamehooks_shell_test PRIVATE GAMEHOOKS_ROM="${gh_rom}"
  GAMEHOOKS_SHELL="$<TARGET_FILE:gamehooks_shell>")
