# Overlays: the callback table, the overlay source text, loading overlay
# objects. Overlay objects are built the way self-heal builds them: C with the
# translated-code flags as a module that links nothing of the runtime (-z
# defs fails the link on any name the table does not carry), with only
# src/runtime on the include path.
set(ovlsrc_dir ${CMAKE_CURRENT_LIST_DIR}/selfheal)
set(ovlsrc_out ${CMAKE_CURRENT_BINARY_DIR}/ovlsrc)

if(NOT HALVANE_TESTS)
  return()
endif()

function(ovlsrc_module name source)
  add_library(${name} MODULE ${source})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ovlsrc_out})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/runtime)
  target_compile_options(${name} PRIVATE ${HALVANE_TRANSLATED_C_FLAGS} -Werror)
  target_link_options(${name} PRIVATE -Wl,-z,defs)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()

ovlsrc_module(ovlsrc_fixture_good ${ovlsrc_dir}/overlay_fixture.c
              OVL_FIXTURE_ABI=6 OVL_FIXTURE_PC=08001000)
ovlsrc_module(ovlsrc_fixture_abi5 ${ovlsrc_dir}/overlay_fixture.c
              OVL_FIXTURE_ABI=5 OVL_FIXTURE_PC=08001000)
ovlsrc_module(ovlsrc_fixture_no_abi ${ovlsrc_dir}/overlay_fixture.c OVL_FIXTURE_PC=08001000)
ovlsrc_module(ovlsrc_fixture_other_pc ${ovlsrc_dir}/overlay_fixture.c
              OVL_FIXTURE_ABI=6 OVL_FIXTURE_PC=08002000)
ovlsrc_module(ovlsrc_fixture_no_init ${ovlsrc_dir}/overlay_fixture.c
              OVL_FIXTURE_ABI=6 OVL_FIXTURE_PC=08001000 OVL_FIXTURE_NO_INIT=1)
set(ovlsrc_fixtures good abi5 no_abi other_pc no_init)

halvane_test(runtime_overlay_test LABEL ovlsrc
  SOURCES ${ovlsrc_dir}/overlay_table_test.cpp ${ovlsrc_dir}/overlay_source_test.cpp
          ${ovlsrc_dir}/overlay_load_test.cpp
  LIBS halvane_runtime)
foreach(f IN LISTS ovlsrc_fixtures)
  string(TOUPPER ${f} upper)
  target_compile_definitions(runtime_overlay_test PRIVATE
    OVLSRC_FIXTURE_${upper}="$<TARGET_FILE:ovlsrc_fixture_${f}>")
  add_dependencies(runtime_overlay_test ovlsrc_fixture_${f})
endforeach()

# The emitted overlays of the test image, built at build time and run
# against the interpreter.
find_program(ARM_AS arm-none-eabi-as)
find_program(ARM_LD arm-none-eabi-ld)
find_program(ARM_OBJCOPY arm-none-eabi-objcopy)
if(NOT ARM_AS OR NOT ARM_LD OR NOT ARM_OBJCOPY)
  return()
endif()

add_custom_command(OUTPUT ${ovlsrc_out}/overlay_image.gba
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ovlsrc_out}
  COMMAND ${ARM_AS} -mcpu=arm7tdmi ${ovlsrc_dir}/overlay_image.s -o ${ovlsrc_out}/overlay_image.o
  COMMAND ${ARM_LD} -e 0x08000000 -Ttext=0x08000000 ${ovlsrc_out}/overlay_image.o
          -o ${ovlsrc_out}/overlay_image.elf
  COMMAND ${ARM_OBJCOPY} -O binary ${ovlsrc_out}/overlay_image.elf ${ovlsrc_out}/overlay_image.gba
  DEPENDS ${ovlsrc_dir}/overlay_image.s COMMENT "Overlay test image" VERBATIM)

add_executable(ovlsrc_gen ${ovlsrc_dir}/overlay_gen.cpp)
target_link_libraries(ovlsrc_gen PRIVATE halvane_runtime halvane_flags)
set(ovlsrc_sources ${ovlsrc_out}/overlay_thumb.c ${ovlsrc_out}/overlay_arm.c)
add_custom_command(OUTPUT ${ovlsrc_sources}
  COMMAND ovlsrc_gen ${ovlsrc_out}/overlay_image.gba ${ovlsrc_out}
  DEPENDS ovlsrc_gen ${ovlsrc_out}/overlay_image.gba COMMENT "Overlay sources of the test image"
  VERBATIM)
ovlsrc_module(ovlsrc_overlay_thumb ${ovlsrc_out}/overlay_thumb.c)
ovlsrc_module(ovlsrc_overlay_arm ${ovlsrc_out}/overlay_arm.c)

halvane_test(runtime_overlay_run_test LABEL ovlsrc
  SOURCES ${ovlsrc_dir}/overlay_run_test.cpp
  LIBS halvane_runtime)
add_dependencies(runtime_overlay_run_test ovlsrc_overlay_thumb ovlsrc_overlay_arm)
target_compile_definitions(runtime_overlay_run_test PRIVATE
  OVLSRC_IMAGE="${ovlsrc_out}/overlay_image.gba"
  OVLSRC_OVERLAY_THUMB="$<TARGET_FILE:ovlsrc_overlay_thumb>"
  OVLSRC_OVERLAY_ARM="$<TARGET_FILE:ovlsrc_overlay_arm>")

# The gcc backend compiles overlay sources as C++: both languages, no warning.
add_test(NAME ovlsrc.sources_compile_as_c_and_cxx
         COMMAND ${CMAKE_COMMAND} "-DFILES=${ovlsrc_sources}"
                 -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                 "-DC_FLAGS=${HALVANE_TRANSLATED_C_FLAGS}"
                 "-DINCLUDES=${PROJECT_SOURCE_DIR}/src/runtime"
                 -P ${PROJECT_SOURCE_DIR}/tests/armv4t/emit/compile_generated.cmake)
set_tests_properties(ovlsrc.sources_compile_as_c_and_cxx PROPERTIES LABELS ovlsrc)
