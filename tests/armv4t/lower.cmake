# Lowering of data processing, branches and block transfers: exact texts of
# the golden cases, and the same cases generated in the build as one C file
# compiled as C with the translated-code flags and as C++.
set(lower_dir ${CMAKE_CURRENT_LIST_DIR}/emit)

if(HALVANE_TESTS)
  halvane_test(armv4t_lower_test LABEL lower
    SOURCES ${lower_dir}/lower_test.cpp ${lower_dir}/lower_cases.cpp
    LIBS halvane_armv4t)
  target_compile_definitions(armv4t_lower_test PRIVATE
    HALVANE_LOWER_GOLDENS="${lower_dir}/lower_goldens.txt")
endif()

if(HALVANE_TESTS AND TARGET halvane_translated_c)
  set(lower_gen_dir ${CMAKE_BINARY_DIR}/tests/armv4t)
  add_executable(armv4t_lower_goldens ${lower_dir}/lower_goldens.cpp
                                      ${lower_dir}/lower_cases.cpp)
  target_link_libraries(armv4t_lower_goldens PRIVATE halvane_armv4t halvane_flags)
  add_custom_command(OUTPUT ${lower_gen_dir}/lower_goldens.c
    COMMAND armv4t_lower_goldens ${lower_gen_dir}/lower_goldens.c
    DEPENDS armv4t_lower_goldens COMMENT "Writing the lowering goldens" VERBATIM)
  add_custom_target(armv4t_lower_generated ALL DEPENDS ${lower_gen_dir}/lower_goldens.c)

  halvane_generated_c_test(lower.generated_c_compiles_as_c_and_cxx lower
                           ${lower_gen_dir}/lower_goldens.c ${lower_gen_dir}/emit_semantic_table.c)

  # The semantic runner of the emitter's table (built in emit.cmake): data
  # processing, PSR transfers and block transfers.
  halvane_test_process(semantics LABEL lower EXE armv4t_semantic_test
                       FILTER LowerSemantics.* TIMEOUT 600)
endif()

# Differential runs: each program translated with our BIOS against the forced
# interpreter; once as it runs, once with idle elision off and both
# instruction rings compared.
if(HALVANE_TESTS AND TARGET aot_cpu_conformance_toml)
  function(lower_differential name rom config)
    cmake_parse_arguments(ARG "" "" "DEFINES;DEPENDS" ${ARGN})
    halvane_add_translated_executable(${name}
      ROM ${rom} CONFIG ${config} SPLIT 4
      BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/aot/differential_test.cpp
      LIBRARIES halvane_guest_runner halvane_test_support halvane_armv4t GTest::gtest
      DEPENDS gba_bios ${ARG_DEPENDS})
    target_compile_definitions(${name} PRIVATE HALVANE_AOT_PROGRAM="${rom}" ${ARG_DEFINES})
    halvane_test_process(${name} LABEL lower EXE ${name} TIMEOUT 600)
    halvane_test_process(${name}_rings LABEL lower EXE ${name} FILTER Differential.* TIMEOUT 900
                         ENV HALVANE_IDLE_ELISION=0 HALVANE_INSN_TRACE=1)
    halvane_test_process(${name}_slow LABEL fastcode EXE ${name} TIMEOUT 600
                         ENV HALVANE_FAST_BLOCKS=0)
  endfunction()

  foreach(prog cpu_conformance sys_conformance)
    lower_differential(lower_diff_${prog} ${HALVANE_GBA_PROGRAMS_DIR}/${prog}.gba
      ${CMAKE_BINARY_DIR}/tests/aot_${prog}.toml
      DEFINES HALVANE_AOT_RESULTS_BLOCK=1 HALVANE_DIFF_CASE_COUNTS=1 HALVANE_DIFF_NO_MISSES=1
      DEPENDS gba_${prog} aot_${prog}_toml)
  endforeach()

  # A program that waits for scanlines by spinning on VCOUNT.
  set(spin_toml ${CMAKE_CURRENT_BINARY_DIR}/lower_vcount_spin.toml)
  add_custom_command(OUTPUT ${spin_toml}
    COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${HALVANE_GBA_PROGRAMS_DIR}/vcount_spin.elf
            -DOUT=${spin_toml} -P ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    DEPENDS gba_vcount_spin ${HALVANE_GBA_PROGRAMS_DIR}/vcount_spin.gba
            ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    COMMENT "Seeds of vcount_spin" VERBATIM)
  add_custom_target(lower_vcount_spin_toml DEPENDS ${spin_toml})
  lower_differential(lower_diff_vcount_spin ${HALVANE_GBA_PROGRAMS_DIR}/vcount_spin.gba ${spin_toml}
    DEFINES HALVANE_AOT_RESULTS_BLOCK=1 HALVANE_DIFF_NO_MISSES=1 HALVANE_DIFF_VCOUNT_SPIN=1
    DEPENDS gba_vcount_spin lower_vcount_spin_toml)
  # The benchmark program, stopped after a fixed number of frames. Its kernels
  # are reached through pointers and its cases through a switch table: seeds
  # from its symbols, then the switch's case labels.
  set(bench_toml ${CMAKE_CURRENT_BINARY_DIR}/lower_bench_stop.toml)
  set(bench_elf ${HALVANE_GBA_PROGRAMS_DIR}/bench_stop.elf)
  add_custom_command(OUTPUT ${bench_toml}
    COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${bench_elf} -DOUT=${bench_toml}
            -P ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${bench_elf}
            -DIMAGE=${HALVANE_GBA_PROGRAMS_DIR}/bench_stop.gba -DOUT=${bench_toml}
            -P ${PROJECT_SOURCE_DIR}/tools/bench/switch_seeds.cmake
    DEPENDS gba_bench_stop ${HALVANE_GBA_PROGRAMS_DIR}/bench_stop.gba
            ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
            ${PROJECT_SOURCE_DIR}/tools/bench/switch_seeds.cmake
    COMMENT "Seeds of bench_stop" VERBATIM)
  add_custom_target(lower_bench_stop_toml DEPENDS ${bench_toml})
  lower_differential(lower_diff_bench ${HALVANE_GBA_PROGRAMS_DIR}/bench_stop.gba ${bench_toml}
    DEFINES HALVANE_AOT_RESULTS_BLOCK=1 HALVANE_DIFF_NO_MISSES=1
    DEPENDS gba_bench_stop lower_bench_stop_toml)
  foreach(prog arm thumb)
    set(rom ${HALVANE_TESTROMS_DIR}/gba-tests/${prog}/${prog}.gba)
    if(EXISTS ${rom})
      lower_differential(lower_diff_public_${prog} ${rom}
                         ${CMAKE_CURRENT_LIST_DIR}/aot/public/${prog}.toml)
    endif()
  endforeach()
endif()
