# The built Zethport in each of its modes, with the artefacts each leaves.
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_complete_test LABEL complete
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_complete_test.cpp
    INCLUDES ${PROJECT_SOURCE_DIR}/tests
    LIBS halvane_zethport_runner halvane_remote PNG::PNG)
endif()
if(HALVANE_TESTS AND TARGET Zethport)
  halvane_test(zethport_complete_window_test LABEL complete NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_complete_window_test.cpp
    INCLUDES ${PROJECT_SOURCE_DIR}/tests
    LIBS halvane_zethport_runner halvane_remote PNG::PNG)
  halvane_test_window(zethport_complete LABEL complete EXE zethport_complete_window_test TIMEOUT 300
    ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp")
endif()

# A Zethport shell for the heal program, translated without the code it
# reaches through computed addresses (tests/runtime/heal.cmake builds that
# translation): the built program's self-heal, cold and warm.
if(HALVANE_TESTS AND TARGET zethport_complete_test AND TARGET halvane_game AND
   HALVANE_GBA_PROGRAMS AND ARM_READELF AND HALVANE_BIOS_IMAGE)
  set(heal_rom ${HALVANE_GBA_PROGRAMS_DIR}/heal.gba)
  set(digest ${CMAKE_CURRENT_BINARY_DIR}/complete_heal_shell_digest.cpp)
  add_custom_command(OUTPUT ${digest}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${heal_rom} -DOUTPUT=${digest} -DNAMESPACE=zeth
            -DFUNCTION=zeth_rom_sha1 -P ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
    DEPENDS gba_heal ${heal_rom} ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
    COMMENT "ROM digest for the heal shell" VERBATIM)
  add_executable(complete_heal_shell ${PROJECT_SOURCE_DIR}/game/entry/main.cpp ${digest}
                 $<TARGET_OBJECTS:heal_rom_test_translated>)
  target_link_libraries(complete_heal_shell PRIVATE halvane_game halvane_runtime halvane_flags)
  set_target_properties(complete_heal_shell PROPERTIES
    OUTPUT_NAME heal RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/complete_shells)
  add_dependencies(zethport_complete_test complete_heal_shell)
  target_compile_definitions(zethport_complete_test PRIVATE
    COMPLETE_HEAL_SHELL="$<TARGET_FILE:complete_heal_shell>" COMPLETE_HEAL_ROM="${heal_rom}")
endif()
