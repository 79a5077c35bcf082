# The project's device programs run in-process: interpreter, our BIOS, the
# real bus and devices stepped by the hardware catch-up.
if(NOT TARGET halvane_bare_machine OR NOT TARGET gba_bios)
  return()
endif()

halvane_test(conform_devprogs_test LABEL conform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_machine.cpp ${CMAKE_CURRENT_LIST_DIR}/verdict_picture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/devprogs_test.cpp
  LIBS halvane_bare_machine halvane_guest_runner halvane_runtime
  PROGRAMS bios irq timers dma keys_halt rtc save
  TIMEOUT 300)

# Where two savestates first differ, by section and field.
halvane_test(conform_state_diff_test LABEL exact
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_diff_test.cpp
  LIBS halvane_guest_runner halvane_runtime)

# Every test program run every way: forced interpreter, translated code and
# translated code with empty dispatch tables (every PC bridged), both BIOS
# backends, the whole machines compared after the same number of frames. One
# executable per program carries its translation and our BIOS's.
if(NOT HALVANE_TESTS OR NOT HALVANE_GBA_PROGRAMS OR NOT ARM_READELF OR NOT HALVANE_BIOS_IMAGE)
  return()
endif()
set(conform_dir ${CMAKE_CURRENT_LIST_DIR})

# conform_modes(<name> ROM <gba> CONFIG <toml> VERDICT <n> [SAVE] [KEYS] [PICTURE]
#               [LABEL <label>] [REWRITTEN <n>] [HEAL_BRIDGED <n>]
#               [DEPENDS <targets>...])
# LABEL: a ctest label the mode runs carry besides "conform".
# REWRITTEN: the instructions the translated run interprets, of code the
# program rewrote after it ran.
# HEAL_BRIDGED: the instructions a self-healed run interprets with every heal
# in place, of code self-heal refuses (run from video memory).
# PICTURE: a verdict 2 or 4 program that also draws the verdict picture.
function(conform_modes name)
  cmake_parse_arguments(ARG "SAVE;KEYS;PICTURE" "ROM;CONFIG;VERDICT;LABEL;REWRITTEN;HEAL_BRIDGED"
                        "DEPENDS"
                        ${ARGN})
  set(exe conform_modes_${name})
  halvane_add_translated_executable(${exe}
    ROM ${ARG_ROM} CONFIG ${ARG_CONFIG} SPLIT 4
    BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
    SOURCES ${conform_dir}/modes_test.cpp ${conform_dir}/verdict_picture.cpp
    LIBRARIES halvane_guest_runner halvane_remote halvane_test_support GTest::gtest_main
    DEPENDS gba_bios ${ARG_DEPENDS})
  target_compile_definitions(${exe} PRIVATE CONFORM_PROGRAM="${ARG_ROM}" CONFORM_NAME="${name}"
                             CONFORM_VERDICT=${ARG_VERDICT})
  if(ARG_SAVE)
    target_compile_definitions(${exe} PRIVATE CONFORM_SAVE=1)
  endif()
  if(ARG_KEYS)
    target_compile_definitions(${exe} PRIVATE CONFORM_KEYS=1)
  endif()
  if(ARG_PICTURE)
    target_compile_definitions(${exe} PRIVATE CONFORM_PICTURE=1)
  endif()
  if(ARG_REWRITTEN)
    target_compile_definitions(${exe} PRIVATE CONFORM_REWRITTEN=${ARG_REWRITTEN})
  endif()
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_PREFIX "conform.${name}."
                       TEST_LIST conform_${name}_tests
                       PROPERTIES LABELS conform TIMEOUT 600
                       ENVIRONMENT HALVANE_STRICT_STATIC=1)
  # A second label goes on once the tests are discovered: one property value
  # cannot carry a list through the discovery.
  if(ARG_LABEL)
    set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/conform_${name}_labels.cmake)
    file(WRITE ${labels_script}
         "foreach(t IN LISTS conform_${name}_tests)\n"
         "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"conform;${ARG_LABEL}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
  endif()
  # Self-heal as the fourth mode: a translation without every second function,
  # run with self-heal into an empty cache and then from it.
  set(heal_exe conform_heal_${name})
  halvane_add_translated_executable(${heal_exe} LEAVE_OUT_ALTERNATE
    ROM ${ARG_ROM} CONFIG ${ARG_CONFIG} SPLIT 2
    BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
    SOURCES ${conform_dir}/modes_test.cpp ${conform_dir}/verdict_picture.cpp
    LIBRARIES halvane_guest_runner halvane_remote halvane_test_support GTest::gtest_main
    DEPENDS gba_bios ${ARG_DEPENDS})
  get_target_property(defs ${exe} COMPILE_DEFINITIONS)
  target_compile_definitions(${heal_exe} PRIVATE ${defs} CONFORM_HEALED=1)
  if(ARG_HEAL_BRIDGED)
    target_compile_definitions(${heal_exe} PRIVATE CONFORM_HEAL_BRIDGED=${ARG_HEAL_BRIDGED})
  endif()
  gtest_discover_tests(${heal_exe} DISCOVERY_MODE PRE_TEST TEST_PREFIX "conform.${name}."
                       TEST_FILTER "Healed.*" TEST_LIST conform_${name}_heal_tests
                       PROPERTIES LABELS conform TIMEOUT 900)
  if(ARG_LABEL)
    set(heal_labels ${CMAKE_CURRENT_BINARY_DIR}/conform_${name}_heal_labels.cmake)
    file(WRITE ${heal_labels}
         "foreach(t IN LISTS conform_${name}_heal_tests)\n"
         "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"conform;${ARG_LABEL}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${heal_labels})
  endif()

  # The same runs with the fast forms of translated code off.
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_PREFIX "fastcode.off.${name}."
                       PROPERTIES LABELS fastcode TIMEOUT 600
                       ENVIRONMENT HALVANE_STRICT_STATIC=1
                       ENVIRONMENT_MODIFICATION HALVANE_FAST_BLOCKS=set:0)
  # Both again, the savestates each compared run leaves equal on and off.
  add_test(NAME fastcode.states.${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${exe}>
                   -DDIR=${CMAKE_CURRENT_BINARY_DIR}/fastcode_states/${name}
                   -P ${conform_dir}/scripts/compare_states.cmake)
  set_tests_properties(fastcode.states.${name} PROPERTIES LABELS fastcode TIMEOUT 1200)
  # The same with the budget dense and sparse (HALVANE_SPARSE_BUDGET), and both
  # in lock step in one process, on the same translation objects.
  add_test(NAME fastcode.sparse_states.${name}
           COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${exe}> -DVAR=HALVANE_SPARSE_BUDGET
                   -DDIR=${CMAKE_CURRENT_BINARY_DIR}/sparse_states/${name}
                   -P ${conform_dir}/scripts/compare_states.cmake)
  set_tests_properties(fastcode.sparse_states.${name} PROPERTIES LABELS fastcode TIMEOUT 1200)
  set(sparse_exe conform_sparse_${name})
  add_executable(${sparse_exe} ${conform_dir}/sparse_budget_test.cpp
                 $<TARGET_OBJECTS:${exe}_translated>)
  target_link_libraries(${sparse_exe} PRIVATE halvane_guest_runner halvane_test_support
                        GTest::gtest_main halvane_runtime halvane_flags)
  get_target_property(sparse_defs ${exe} COMPILE_DEFINITIONS)
  target_compile_definitions(${sparse_exe} PRIVATE ${sparse_defs})
  # A VCOUNT spin's elided loads go unseen, and how many are elided depends on
  # the budget: without that elision every load must match.
  gtest_discover_tests(${sparse_exe} DISCOVERY_MODE PRE_TEST TEST_PREFIX "fastcode.sparse.${name}."
                       PROPERTIES LABELS fastcode TIMEOUT 600
                       ENVIRONMENT HALVANE_STRICT_STATIC=1
                       ENVIRONMENT_MODIFICATION HALVANE_VCOUNT_SPIN_ELISION=set:0)

  # The Zethport shell built for this program: the same translation objects,
  # run headless as a player runs the game. Its expected ROM digest is the
  # program's (defined here, the game layer's own one is not linked): the
  # dispatch tables go by address alone and would run another program's
  # code for this one.
  if(TARGET halvane_game)
    set(digest ${CMAKE_CURRENT_BINARY_DIR}/conform_shell_${name}_digest.cpp)
    add_custom_command(OUTPUT ${digest}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_ROM} -DOUTPUT=${digest} -DNAMESPACE=zeth
              -DFUNCTION=zeth_rom_sha1 -P ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
      DEPENDS ${ARG_ROM} ${ARG_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/write_digest_source.cmake
      COMMENT "ROM digest for the ${name} shell" VERBATIM)
    add_executable(conform_shell_${name} ${PROJECT_SOURCE_DIR}/game/entry/main.cpp ${digest}
                   $<TARGET_OBJECTS:${exe}_translated>)
    target_link_libraries(conform_shell_${name} PRIVATE halvane_game halvane_runtime
                          halvane_flags)
    set_target_properties(conform_shell_${name} PROPERTIES
      OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/conform_shells)
    set_property(GLOBAL APPEND PROPERTY HALVANE_CONFORM_SHELLS conform_shell_${name})
  endif()
endfunction()

# The public programs: a pass parks in a branch to itself with R12 = 0.
set(public ${HALVANE_TESTROMS_DIR}/gba-tests)
foreach(entry arm/arm thumb/thumb memory/memory bios/bios save/none save/sram save/flash64
              save/flash128)
  get_filename_component(prog ${entry} NAME)
  if(EXISTS ${public}/${entry}.gba)
    conform_modes(public_${prog} ROM ${public}/${entry}.gba CONFIG ${conform_dir}/public/${prog}.toml
                  VERDICT 3)
  endif()
endforeach()

# The project's programs: seeds from their linked images.
function(conform_project name elf rom verdict)
  set(toml ${CMAKE_CURRENT_BINARY_DIR}/conform_${name}.toml)
  add_custom_command(OUTPUT ${toml}
    COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${HALVANE_GBA_PROGRAMS_DIR}/${elf}.elf
            -DOUT=${toml} -P ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    DEPENDS gba_${elf} ${HALVANE_GBA_PROGRAMS_DIR}/${rom}
            ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    COMMENT "Seeds of ${name}" VERBATIM)
  add_custom_target(conform_${name}_toml DEPENDS ${toml})
  conform_modes(${name} ROM ${HALVANE_GBA_PROGRAMS_DIR}/${rom} CONFIG ${toml} VERDICT ${verdict}
                DEPENDS gba_${elf} conform_${name}_toml ${ARGN})
endfunction()

conform_project(cpu_conformance cpu_conformance cpu_conformance.gba 2 PICTURE)
conform_project(sys_conformance sys_conformance sys_conformance.gba 2 PICTURE)
conform_project(bios_calls bios_calls bios_calls.gba 4 PICTURE)
conform_project(video video video.gba 4)
conform_project(tone tone tone.gba 4)
conform_project(irq irq irq.gba 1)
conform_project(timers timers timers.gba 1)
conform_project(dma dma dma.gba 1)
conform_project(rtc rtc rtc-clock.gba 1)
conform_project(keys_halt keys_halt keys_halt.gba 1 KEYS)
# Flags that fast runs keep in locals, across IO reads and timer interrupts.
conform_project(flag_exits flag_exits flag_exits.gba 4 LABEL fastcode)
# Fast runs that end in calls, returns and branches out, or leave in their middle,
# under timer interrupts.
conform_project(run_enders run_enders run_enders.gba 4 LABEL fastcode)
# Registers fast runs keep in locals, across each exit and interrupts that change them.
conform_project(reg_exits reg_exits reg_exits.gba 4 LABEL fastcode)
# What its translated run interprets: after each of the four stores over the
# next two instructions the instruction after them and the return (8), the
# function run twice after it was rewritten (4), and the one storing beyond
# its fetched instructions from the rewritten one on (3). Self-healed, with
# every heal in place, only the code in video memory, which self-heal does
# not build: the left-out Thumb routine there (6) and the kept ARM one's two
# instructions after its store (2).
conform_project(exact exact exact.gba 1 LABEL exact REWRITTEN 21 HEAL_BRIDGED 8)
conform_project(exact_stop exact_stop exact_stop.gba 1 LABEL exact KEYS)
foreach(chip sram flash64 flash128 eeprom)
  conform_project(save_${chip} save save-${chip}.gba 1 SAVE)
endforeach()

# Every program through the Zethport executable, headless: on the reference
# interpreter, and as the program's own translated shell, with each BIOS
# backend; pictures against golden ones or the pass picture.
# Needs the headless run (--no-window --frames, its main loop) in the tree.
# (halvane_zethport_runner comes from the start-up tests, with Zethport.)
if(TARGET Zethport AND EXISTS ${PROJECT_SOURCE_DIR}/src/runtime/run/main_loop.cpp)
  find_package(PNG REQUIRED)
  halvane_test(conform_headless_test LABEL conform
    SOURCES ${conform_dir}/headless_run.cpp ${conform_dir}/headless_test.cpp
            ${conform_dir}/headless_video_test.cpp ${conform_dir}/verdict_picture.cpp
    LIBS halvane_zethport_runner halvane_ppu_scenes PNG::PNG
    PROGRAMS cpu_conformance sys_conformance bios_calls tone irq timers dma rtc keys_halt save
             video
    TIMEOUT 600)
  target_compile_definitions(conform_headless_test PRIVATE
    CONFORM_GOLDEN_DIR="${conform_dir}/golden"
    CONFORM_INPUT_DIR="${conform_dir}/input"
    CONFORM_SHELL_DIR="${CMAKE_BINARY_DIR}/conform_shells")
  get_property(shells GLOBAL PROPERTY HALVANE_CONFORM_SHELLS)
  add_dependencies(conform_headless_test gba_bios ${shells})
endif()
