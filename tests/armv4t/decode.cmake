# Decoders, kind tables and disassembler. The fixture is cross-assembled here so
# that the test reads real assembler output back from the built binary.
set(decode_dir ${CMAKE_CURRENT_LIST_DIR}/decode)

if(HALVANE_TESTS)
  find_program(ARM_AS arm-none-eabi-as)
  find_program(ARM_LD arm-none-eabi-ld)
  find_program(ARM_OBJCOPY arm-none-eabi-objcopy)
  set(decode_fixture "")
  if(ARM_AS AND ARM_LD AND ARM_OBJCOPY)
    set(fixture_dir ${CMAKE_BINARY_DIR}/tests/armv4t)
    set(fixture_src ${decode_dir}/decode_fixture.s)
    set(decode_fixture ${fixture_dir}/decode_fixture.bin)
    add_custom_command(OUTPUT ${decode_fixture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${fixture_dir}
      COMMAND ${ARM_AS} -mcpu=arm7tdmi ${fixture_src} -o ${fixture_dir}/decode_fixture.o
      COMMAND ${ARM_LD} -e arm_start -Ttext=0x08000000 ${fixture_dir}/decode_fixture.o
              -o ${fixture_dir}/decode_fixture.elf
      COMMAND ${ARM_OBJCOPY} -O binary ${fixture_dir}/decode_fixture.elf ${decode_fixture}
      DEPENDS ${fixture_src}
      COMMENT "Assembling the decoder fixture" VERBATIM)
    add_custom_target(decode_fixture DEPENDS ${decode_fixture})
  endif()

  halvane_test(armv4t_decode_test LABEL decode
    SOURCES ${decode_dir}/op_kind_test.cpp
            ${decode_dir}/arm_decoder_test.cpp
            ${decode_dir}/thumb_decoder_test.cpp
            ${decode_dir}/disassembler_test.cpp
            ${decode_dir}/decode_fixture_test.cpp
            ${decode_dir}/insn_fields.cpp
    LIBS halvane_armv4t)
  target_compile_definitions(armv4t_decode_test PRIVATE
    HALVANE_DECODE_FIXTURE="${decode_fixture}")
  if(decode_fixture)
    add_dependencies(armv4t_decode_test decode_fixture)
  endif()
endif()

halvane_fuzz_target(decode
  SOURCES ${decode_dir}/decode_fuzz.cpp ${decode_dir}/insn_fields.cpp
  LIBS halvane_armv4t)
