# Function finder: context, scan and its register facts; jump tables, pointer
# tables and the discovery driver. The scan table runs over small functions
# cross-assembled here; the symbol list beside the binary lets the test name
# every address by its label.
set(finder_dir ${CMAKE_CURRENT_LIST_DIR}/finder)

if(HALVANE_TESTS)
  find_program(ARM_AS arm-none-eabi-as)
  find_program(ARM_LD arm-none-eabi-ld)
  find_program(ARM_OBJCOPY arm-none-eabi-objcopy)
  find_program(ARM_NM arm-none-eabi-nm)
  set(finder_fixture "")
  set(finder_symbols "")
  if(ARM_AS AND ARM_LD AND ARM_OBJCOPY AND ARM_NM)
    set(dir ${CMAKE_BINARY_DIR}/tests/armv4t)
    set(src ${finder_dir}/finder_fixture.s)
    set(finder_fixture ${dir}/finder_fixture.bin)
    set(finder_symbols ${dir}/finder_fixture.sym)
    set(nm_script ${dir}/finder_fixture_nm.cmake)
    file(WRITE ${nm_script}
      "execute_process(COMMAND \${NM} -n \${ELF} OUTPUT_FILE \${OUT} RESULT_VARIABLE rc)\n"
      "if(rc)\n  message(FATAL_ERROR \"nm failed on \${ELF}\")\nendif()\n")
    add_custom_command(OUTPUT ${finder_fixture} ${finder_symbols}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${ARM_AS} -mcpu=arm7tdmi ${src} -o ${dir}/finder_fixture.o
      COMMAND ${ARM_LD} -e fixture_start -Ttext=0x08000000 ${dir}/finder_fixture.o
              -o ${dir}/finder_fixture.elf
      COMMAND ${ARM_OBJCOPY} -O binary ${dir}/finder_fixture.elf ${finder_fixture}
      COMMAND ${CMAKE_COMMAND} -DNM=${ARM_NM} -DELF=${dir}/finder_fixture.elf
              -DOUT=${finder_symbols} -P ${nm_script}
      DEPENDS ${src}
      COMMENT "Assembling the finder fixture" VERBATIM)
    add_custom_target(finder_fixture DEPENDS ${finder_fixture} ${finder_symbols})
  endif()

  halvane_test(armv4t_finder_test LABEL finder
    SOURCES ${finder_dir}/finder_context_test.cpp
            ${finder_dir}/finder_scan_test.cpp
            ${finder_dir}/finder_property_test.cpp
            ${finder_dir}/finder_fixture.cpp
            ${finder_dir}/finder_random.cpp
    LIBS halvane_armv4t)
  target_compile_definitions(armv4t_finder_test PRIVATE
    HALVANE_FINDER_FIXTURE="${finder_fixture}" HALVANE_FINDER_SYMBOLS="${finder_symbols}")
  if(finder_fixture)
    add_dependencies(armv4t_finder_test finder_fixture)
  endif()

  # Jump-table detection off: the switch is read once per process. A skipped
  # case would mean the variable did not arrive, which must not pass.
  halvane_test_process(no_jump_tables LABEL finder EXE armv4t_finder_test
    FILTER "FinderNoJumpTables.*" ENV "HALVANE_NO_JT=")
  set_tests_properties(finder.no_jump_tables PROPERTIES
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

halvane_fuzz_target(finder
  SOURCES ${finder_dir}/finder_fuzz.cpp ${finder_dir}/finder_random.cpp
  LIBS halvane_armv4t)

# Jump tables, pointer tables and the discovery driver; the driver cases run
# over the fixture above and the synthetic cartridge image.
if(HALVANE_TESTS)
  halvane_test(armv4t_jt_test LABEL finder
    SOURCES ${finder_dir}/jt_recovery_test.cpp
            ${finder_dir}/jt_driver_test.cpp
            ${finder_dir}/jt_property_test.cpp
            ${finder_dir}/jt_random.cpp
            ${finder_dir}/finder_random.cpp
            ${finder_dir}/finder_fixture.cpp
    LIBS halvane_armv4t halvane_synthetic_rom)
  target_compile_definitions(armv4t_jt_test PRIVATE
    HALVANE_FINDER_FIXTURE="${finder_fixture}" HALVANE_FINDER_SYMBOLS="${finder_symbols}")
  if(TARGET finder_fixture)
    add_dependencies(armv4t_jt_test finder_fixture)
  endif()

  # The report switch is read once per process. A skipped case would mean the
  # variable did not arrive, which must not pass.
  halvane_test_process(report LABEL finder EXE armv4t_jt_test
    FILTER "JumpTableReport.*:JumpTableRecovery.RepeatsAndOverlaps" ENV "HALVANE_JT_REPORT=")
  set_tests_properties(finder.report PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

halvane_fuzz_target(discovery
  SOURCES ${finder_dir}/jt_fuzz.cpp ${finder_dir}/jt_random.cpp
          ${finder_dir}/finder_random.cpp
  LIBS halvane_armv4t)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(finder_scale ${finder_dir}/finder_scale.cpp)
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

    halvane_test(armv4t_jt_programs_test LABEL finder
      SOURCES ${finder_dir}/jt_conformance_test.cpp
      LIBS halvane_bare_machine
      PROGRAMS cpu_conformance)
    target_compile_definitions(armv4t_jt_programs_test PRIVATE
      HALVANE_CONFORMANCE_SYMBOLS="${syms}")
    add_dependencies(armv4t_jt_programs_test cpu_conformance_syms)
  endif()
endif()
