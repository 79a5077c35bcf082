# Jump tables, pointer tables and the discovery driver. The driver cases run
# over the finder's cross-assembled fixture (finder.cmake) and the synthetic
# cartridge image.
if(HALVANE_TESTS)
  halvane_test(armv4t_jt_test LABEL jt
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/finder/jt_recovery_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder/jt_driver_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder/jt_property_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder/jt_random.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder/finder_random.cpp
            ${CMAKE_CURRENT_LIST_DIR}/finder/finder_fixture.cpp
    LIBS halvane_armv4t halvane_synthetic_rom)
  target_compile_definitions(armv4t_jt_test PRIVATE
    HALVANE_FINDER_FIXTURE="${finder_fixture}" HALVANE_FINDER_SYMBOLS="${finder_symbols}")
  if(TARGET finder_fixture)
    add_dependencies(armv4t_jt_test finder_fixture)
  endif()

  # The report switch is read once per process. A skipped case would mean the
  # variable did not arrive, which must not pass.
  halvane_test_process(report LABEL jt EXE armv4t_jt_test
    FILTER "JumpTableReport.*:JumpTableRecovery.RepeatsAndOverlaps" ENV "HALVANE_JT_REPORT=")
  set_tests_properties(jt.report PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

halvane_fuzz_target(discovery
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/finder/jt_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/finder/jt_random.cpp
          ${CMAKE_CURRENT_LIST_DIR}/finder/finder_random.cpp
  LIBS halvane_armv4t)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(finder_scale ${CMAKE_CURRENT_LIST_DIR}/finder/finder_scale.cpp)
    target_link_libraries(finder_scale PRIVATE halvane_armv4t halvane_synthetic_rom
                          benchmark::benchmark halvane_flags)
  endif()
endif()

# The finder over the conformance program, against what the bare machine runs.
# The program's symbols come from its ELF.
if(HALVANE_TESTS AND TARGET halvane_bare_machine)
  find_program(ARM_READELF arm-none-eabi-readelf)
  if(ARM_READELF)
    set(elf ${HALVANE_GBA_PROGRAMS_DIR}/cpu_conformance.elf)
    set(syms ${CMAKE_BINARY_DIR}/tests/armv4t/cpu_conformance.syms)
    set(readelf_script ${CMAKE_BINARY_DIR}/tests/armv4t/cpu_conformance_syms.cmake)
    file(WRITE ${readelf_script}
      "execute_process(COMMAND \${READELF} -sW \${ELF} OUTPUT_FILE \${OUT} RESULT_VARIABLE rc)\n"
      "if(rc)\n  message(FATAL_ERROR \"readelf failed on \${ELF}\")\nendif()\n")
    add_custom_command(OUTPUT ${syms}
      COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${elf} -DOUT=${syms}
              -P ${readelf_script}
      DEPENDS ${elf} COMMENT "Symbols of the conformance program" VERBATIM)
    add_custom_target(cpu_conformance_syms DEPENDS ${syms})
    add_dependencies(cpu_conformance_syms gba_cpu_conformance)

    halvane_test(armv4t_jt_programs_test LABEL jt
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/finder/jt_conformance_test.cpp
      LIBS halvane_bare_machine
      PROGRAMS cpu_conformance)
    target_compile_definitions(armv4t_jt_programs_test PRIVATE
      HALVANE_CONFORMANCE_SYMBOLS="${syms}")
    add_dependencies(armv4t_jt_programs_test cpu_conformance_syms)
  endif()
endif()
