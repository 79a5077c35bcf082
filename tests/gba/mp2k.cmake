# The sound driver's shadow: detection, the status object (hang report and
# remote dump), the mixer and verifier on byte arrays, arming in the sound
# chip, and the toy driver program run the way the game runs.
set(mp2k_dir ${CMAKE_CURRENT_LIST_DIR}/apu/mp2k)

if(HALVANE_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
endif()

halvane_test(gba_mp2k_test LABEL mp2k
  SOURCES ${mp2k_dir}/detect_test.cpp ${mp2k_dir}/shadow_mixer_test.cpp
          ${mp2k_dir}/verifier_test.cpp ${mp2k_dir}/arm_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bus/mp2k_status_test.cpp
  LIBS halvane_gba nlohmann_json::nlohmann_json)

# The switch is read at every arming; each value in its own process.
foreach(v IN ITEMS 1 00 "")
  if(v STREQUAL "")
    set(vname empty)
  else()
    set(vname ${v})
  endif()
  halvane_test_process(shadow_switch_${vname} LABEL mp2k EXE gba_mp2k_test
    FILTER "Mp2kShadowArmSwitch.AnyValueButZeroArms" ENV HALVANE_AUDIO_SHADOW=${v})
endforeach()
halvane_test_process(shadow_switch_0 LABEL mp2k EXE gba_mp2k_test
  FILTER "Mp2kShadowArmSwitch.ZeroNeverArms" ENV HALVANE_AUDIO_SHADOW=0)
if(HALVANE_TESTS)
  set_tests_properties(mp2k.shadow_switch_1 mp2k.shadow_switch_00 mp2k.shadow_switch_empty
                       mp2k.shadow_switch_0 PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

# Replaces the global operator new, so it is an executable of its own.
halvane_test(gba_mp2k_alloc_test LABEL mp2k
  SOURCES ${mp2k_dir}/shadow_alloc_test.cpp
  LIBS halvane_gba halvane_alloc_counter)

# The toy driver program, only ever run with the switch that arms the shadow:
# one entry per case, each failing when skipped.
if(HALVANE_TESTS AND TARGET halvane_guest_runner)
  add_executable(gba_mp2k_program_test ${mp2k_dir}/program_test.cpp)
  target_link_libraries(gba_mp2k_program_test PRIVATE halvane_guest_runner
                        nlohmann_json::nlohmann_json halvane_test_support GTest::gtest_main
                        halvane_flags)
  add_dependencies(gba_mp2k_program_test gba_mp2k gba_mp2k_switch)
  set(mp2k_cases ShadowTakesOverOnceTrusted AnotherWaveDegradesToTheHardwareMix)
  if(TARGET halvane_zethport_runner)
    target_link_libraries(gba_mp2k_program_test PRIVATE halvane_zethport_runner)
    target_compile_definitions(gba_mp2k_program_test PRIVATE MP2K_WITH_SHELL=1)
    add_dependencies(gba_mp2k_program_test Zethport)
    list(APPEND mp2k_cases ShellArmsOnce)
  endif()
  foreach(c IN LISTS mp2k_cases)
    halvane_test_process(program_${c} LABEL mp2k EXE gba_mp2k_program_test
      FILTER "Mp2kProgram.${c}" ENV HALVANE_AUDIO_SHADOW=1 TIMEOUT 600)
    set_tests_properties(mp2k.program_${c} PROPERTIES
                         FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endforeach()
endif()
