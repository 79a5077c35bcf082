# The widescreen probe and tile sidecar. Their switches are read when they
# arm, so every switch set runs in a process of its own: the staged cases,
# the field program translated and run in process, and headless runs of the
# shell built with that translation.
if(NOT HALVANE_TESTS)
  return()
endif()
set(ws_dir ${CMAKE_CURRENT_LIST_DIR}/ws)
set(ws_golden ${CMAKE_CURRENT_LIST_DIR}/golden)

# Peeks and the provider without switches: one process per case.
halvane_test(ws_peek_test LABEL wsprobe
  SOURCES ${ws_dir}/ws_peek_test.cpp
  LIBS halvane_remote)

# Staged machine, fake draw routine; each switch set below is one process.
add_executable(ws_switch_test ${ws_dir}/ws_stage.cpp ${ws_dir}/ws_probe_test.cpp
               ${ws_dir}/ws_sidecar_test.cpp)
target_link_libraries(ws_switch_test PRIVATE halvane_remote halvane_test_support
                      GTest::gtest_main halvane_flags)
target_compile_definitions(ws_switch_test PRIVATE WS_GOLDEN_DIR="${ws_golden}")
set(ws_probe_env HALVANE_WS_PROBE_DRAWMETATILE=0x08000101 HALVANE_WS_PROBE_FIELDCAMERA=0x03000400
                 HALVANE_WS_PROBE_GMAIN=0x03000300 HALVANE_WS_PROBE_CB2_OVERWORLD=0x08000201)
set(ws_sc_env HALVANE_WS_SIDECAR=1 HALVANE_WS_SC_DRAWMETATILE=0x08000101
              HALVANE_WS_SC_TILEMAP_PTRS=0x03000100 HALVANE_WS_SC_MAPHEADER=0x03000200
              HALVANE_WS_SC_GMAIN=0x03000300 HALVANE_WS_SC_CB2_OVERWORLD=0x08000201
              HALVANE_WS_SC_CURCOORDS=0x02000100 HALVANE_WS_SC_ACTIVE=1)
halvane_test_process(probe_unset LABEL wsprobe EXE $<TARGET_FILE:ws_switch_test>
  FILTER WsProbeOff.* ENV HALVANE_WS_PROBE_DRAWMETATILE=)
halvane_test_process(probe_zero LABEL wsprobe EXE $<TARGET_FILE:ws_switch_test>
  FILTER WsProbeOff.* ENV HALVANE_WS_PROBE_DRAWMETATILE=0)
halvane_test_process(probe_armed LABEL wsprobe EXE $<TARGET_FILE:ws_switch_test>
  FILTER WsProbe.* ENV ${ws_probe_env})
halvane_test_process(sidecar_no_pointers LABEL wsprobe EXE $<TARGET_FILE:ws_switch_test>
  FILTER WsSidecarNotArmed.* ENV HALVANE_WS_SIDECAR=1 HALVANE_WS_SC_DRAWMETATILE=0x08000101)
halvane_test_process(sidecar_staged LABEL wsprobe EXE $<TARGET_FILE:ws_switch_test>
  FILTER WsSidecar.* ENV ${ws_sc_env} ${ws_probe_env})

if(NOT HALVANE_GBA_PROGRAMS OR NOT ARM_READELF OR NOT HALVANE_BIOS_IMAGE)
  return()
endif()
set(ws_elf ${HALVANE_GBA_PROGRAMS_DIR}/wsfield.elf)
set(ws_rom ${HALVANE_GBA_PROGRAMS_DIR}/wsfield.gba)
set(ws_gen ${CMAKE_CURRENT_BINARY_DIR}/wsfield)
set(roms ${PROJECT_SOURCE_DIR}/tests/roms)
add_custom_command(OUTPUT ${ws_gen}/wsfield.toml ${ws_gen}/wsfield_symbols.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ws_gen}
  COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${ws_elf} -DOUT=${ws_gen}/wsfield.toml
          -P ${roms}/common/translation_seeds.cmake
  COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${ws_elf}
          -DOUT=${ws_gen}/wsfield_symbols.h -P ${roms}/wsfield/symbols.cmake
  DEPENDS gba_wsfield ${ws_rom} ${roms}/common/translation_seeds.cmake ${roms}/wsfield/symbols.cmake
  COMMENT "Seeds and symbols of wsfield" VERBATIM)
add_custom_target(wsfield_seeds DEPENDS ${ws_gen}/wsfield.toml ${ws_gen}/wsfield_symbols.h)

# The program translated: native runs of its draw routine in process.
halvane_add_translated_executable(ws_field_test
  ROM ${ws_rom} CONFIG ${ws_gen}/wsfield.toml SPLIT 2
  BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
  SOURCES ${ws_dir}/ws_field_test.cpp
  LIBRARIES halvane_guest_runner halvane_remote halvane_test_support GTest::gtest_main
  DEPENDS gba_bios gba_wsfield wsfield_seeds)
target_include_directories(ws_field_test PRIVATE ${ws_gen})
target_compile_definitions(ws_field_test PRIVATE WSFIELD_ROM="${ws_rom}")
foreach(case native_run_leaves_no_trace ewram_global_restored break_pc_disarms)
  halvane_test_process(field_${case} LABEL wsprobe EXE $<TARGET_FILE:ws_field_test>
    FILTER WsField.${case} TIMEOUT 300)
endforeach()

# The shell built with that translation, run headless as a player runs it.
if(TARGET halvane_game AND TARGET halvane_zethport_runner)
  set(digest ${ws_gen}/wsfield_digest.cpp)
  add_custom_command(OUTPUT ${digest}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ws_rom} -DOUTPUT=${digest} -DNAMESPACE=zeth
            -DFUNCTION=zeth_rom_sha1 -P ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
    DEPENDS gba_wsfield ${ws_rom} ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
    COMMENT "ROM digest for the wsfield shell" VERBATIM)
  add_executable(wsfield_shell ${PROJECT_SOURCE_DIR}/game/entry/main.cpp ${digest}
                 $<TARGET_OBJECTS:ws_field_test_translated>)
  target_link_libraries(wsfield_shell PRIVATE halvane_game halvane_runtime halvane_flags)
  find_package(PNG REQUIRED)
  halvane_test(ws_headless_test LABEL wsprobe
    SOURCES ${ws_dir}/ws_headless_test.cpp
    LIBS halvane_zethport_runner PNG::PNG
    INCLUDES ${ws_gen}
    TIMEOUT 300)
  add_dependencies(ws_headless_test wsfield_shell gba_bios wsfield_seeds)
  target_compile_definitions(ws_headless_test PRIVATE WSFIELD_ROM="${ws_rom}"
    WSFIELD_SHELL="$<TARGET_FILE:wsfield_shell>" WS_GOLDEN_DIR="${ws_golden}")
endif()
