# Our own BIOS image: layout, open-bus placement, translation seeds, reproducible build.
if(NOT TARGET gba_bios)
  return()
endif()

halvane_test(ownbios_test LABEL ownbios
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
  PROGRAMS bios)
if(TARGET ownbios_test)
  target_include_directories(ownbios_test PRIVATE ${HALVANE_BIOS_BUILD_DIR})
  target_compile_definitions(ownbios_test PRIVATE
    HALVANE_BIOS_TOML_SOURCE="${PROJECT_SOURCE_DIR}/bios/gba_bios.toml"
    HALVANE_BIOS_TOML_BUILT="${HALVANE_BIOS_BUILD_DIR}/gba_bios.toml")
endif()

# Two clean builds from the sources must give the bytes of the built image.
add_test(NAME ownbios.reproducible
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/bios
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/ownbios_reproducible
          -DREFERENCE=${HALVANE_BIOS_IMAGE} ${HALVANE_BIOS_TOOLS}
          -P ${CMAKE_CURRENT_LIST_DIR}/scripts/reproducible.cmake)
set_tests_properties(ownbios.reproducible PROPERTIES LABELS ownbios TIMEOUT 120)

# Every golden call vector through our BIOS on the interpreter and the real bus,
# and MidiKey2Freq over whole input ranges against the software BIOS.
halvane_test(ownbios_calls_test LABEL ownbios
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bios_runner.cpp
          ${CMAKE_CURRENT_LIST_DIR}/calls_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/midi_key_test.cpp
  LIBS halvane_bare_machine halvane_runtime
  PROGRAMS bios)
