# CPU record, translated-code ABI, guest memory access, flag helpers and
# guest-PC hooks. The .c files are built as translated code.
set(abi_dir ${CMAKE_CURRENT_LIST_DIR}/abi)

halvane_test(runtime_abi_test LABEL abi
  SOURCES ${abi_dir}/layout_test.cpp ${abi_dir}/layout_c.c
          ${abi_dir}/yield_test.cpp ${abi_dir}/yield_c.c
          ${abi_dir}/flags_test.cpp ${abi_dir}/guest_memory_test.cpp
          ${abi_dir}/pc_hooks_test.cpp ${abi_dir}/unimplemented_op_test.cpp
  LIBS halvane_runtime halvane_translated_c)
target_include_directories(runtime_abi_test PRIVATE ${abi_dir})

# Generated code's shape through the ABI header: compiled in the build, and
# once more by a test that fails on any warning whatever the build's options.
add_library(abi_translated_form OBJECT ${abi_dir}/translated_form.c)
target_link_libraries(abi_translated_form PRIVATE halvane_translated_c halvane_flags)
if(HALVANE_TESTS)
  add_test(NAME abi.translated_form_compiles_without_warning
           COMMAND ${CMAKE_C_COMPILER} ${HALVANE_TRANSLATED_C_FLAGS} -Wall -Wextra -Werror
                   -I${PROJECT_SOURCE_DIR}/src -c ${abi_dir}/translated_form.c -o /dev/null)
  set_tests_properties(abi.translated_form_compiles_without_warning PROPERTIES LABELS abi)
endif()
