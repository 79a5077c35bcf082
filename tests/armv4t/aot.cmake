# The offline translator: its command line and configuration reader, a tiny
# translated image linked into a test, programs translated with our BIOS and
# run from reset, the configuration fuzz target and the scale benchmark.
set(aot_dir ${CMAKE_CURRENT_LIST_DIR}/aot)

halvane_test(aot_cli_test LABEL aot
  SOURCES ${aot_dir}/cli_test.cpp ${aot_dir}/config_test.cpp ${aot_dir}/tables_test.cpp
  LIBS halvane_aot halvane_synthetic_rom halvane_platform)

halvane_fuzz_target(aot_config SOURCES ${aot_dir}/config_fuzz.cpp LIBS halvane_aot)

if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(halvanec_scale ${aot_dir}/halvanec_scale.cpp)
    target_link_libraries(halvanec_scale PRIVATE halvane_aot halvane_synthetic_rom
                          benchmark::benchmark halvane_flags)
  endif()
endif()

if(NOT HALVANE_TESTS OR NOT HALVANE_GBA_PROGRAMS OR NOT ARM_AS OR NOT ARM_LD OR NOT ARM_READELF)
  return()
endif()

# The tiny image: a few functions at fixed addresses, no header.
set(tiny_out ${CMAKE_CURRENT_BINARY_DIR}/aot_tiny)
add_custom_command(OUTPUT ${tiny_out}/tiny.gba
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tiny_out}
  COMMAND ${ARM_AS} -mcpu=arm7tdmi ${aot_dir}/tiny.s -o ${tiny_out}/tiny.o
  COMMAND ${ARM_LD} -e 0x08000000 -Ttext=0x08000000 ${tiny_out}/tiny.o -o ${tiny_out}/tiny.elf
  COMMAND ${ARM_OBJCOPY} -O binary ${tiny_out}/tiny.elf ${tiny_out}/tiny.gba
  DEPENDS ${aot_dir}/tiny.s COMMENT "GBA tiny image" VERBATIM)
add_custom_target(aot_tiny_image DEPENDS ${tiny_out}/tiny.gba)

function(aot_gtest name)
  cmake_parse_arguments(ARG "" "PREFIX" "ENV" ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "aot.${ARG_PREFIX}"
                       PROPERTIES LABELS aot TIMEOUT 300 ENVIRONMENT "${ARG_ENV}")
endfunction()

halvane_add_translated_executable(aot_tiny_rom_test
  ROM ${tiny_out}/tiny.gba CONFIG ${aot_dir}/tiny.toml
  SOURCES ${aot_dir}/tiny_rom_test.cpp
  LIBRARIES halvane_runtime halvane_test_support GTest::gtest_main
  DEPENDS aot_tiny_image)
target_compile_definitions(aot_tiny_rom_test PRIVATE HALVANE_TINY_IMAGE="${tiny_out}/tiny.gba"
  HALVANE_TINY_GENERATED="${CMAKE_CURRENT_BINARY_DIR}/aot_tiny_rom_test.translated/game/game_functions_000.c")
aot_gtest(aot_tiny_rom_test)

# Programs translated together with our BIOS. The BIOS table is the one a
# dispatch to 0x3FFF and below consults, so both are generated.
function(aot_program_test name rom config)
  halvane_add_translated_executable(${name}
    ROM ${rom} CONFIG ${config} SPLIT 4
    BIOS ${HALVANE_BIOS_IMAGE} BIOS_CONFIG ${PROJECT_SOURCE_DIR}/bios/gba_bios.toml
    SOURCES ${aot_dir}/program_run_test.cpp
    LIBRARIES halvane_guest_runner halvane_test_support GTest::gtest_main
    DEPENDS gba_bios ${ARGN})
  target_compile_definitions(${name} PRIVATE HALVANE_AOT_PROGRAM="${rom}")
  aot_gtest(${name} PREFIX ${name}. ENV HALVANE_STRICT_STATIC=1)
endfunction()

# Our conformance programs reach their cases only through pointers: their
# seeds come from the linked image's symbols.
foreach(prog cpu_conformance sys_conformance)
  set(toml ${CMAKE_CURRENT_BINARY_DIR}/aot_${prog}.toml)
  set(elf ${HALVANE_GBA_PROGRAMS_DIR}/${prog}.elf)
  add_custom_command(OUTPUT ${toml}
    COMMAND ${CMAKE_COMMAND} -DREADELF=${ARM_READELF} -DELF=${elf} -DOUT=${toml}
            -P ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    DEPENDS gba_${prog} ${HALVANE_GBA_PROGRAMS_DIR}/${prog}.gba
            ${PROJECT_SOURCE_DIR}/tests/roms/common/translation_seeds.cmake
    COMMENT "Seeds of ${prog}" VERBATIM)
  add_custom_target(aot_${prog}_toml DEPENDS ${toml})
  aot_program_test(aot_${prog}_test ${HALVANE_GBA_PROGRAMS_DIR}/${prog}.gba ${toml}
                   gba_${prog} aot_${prog}_toml)
  target_compile_definitions(aot_${prog}_test PRIVATE HALVANE_AOT_RESULTS_BLOCK=1)
endforeach()

foreach(prog arm thumb)
  set(rom ${HALVANE_TESTROMS_DIR}/gba-tests/${prog}/${prog}.gba)
  if(EXISTS ${rom})
    aot_program_test(aot_public_${prog}_test ${rom} ${aot_dir}/public/${prog}.toml)
  endif()
endforeach()
