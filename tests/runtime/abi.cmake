# CPU record, translated-code ABI, guest memory access, flag helpers and
# guest-PC hooks. The .c files are built as translated code.
set(abi_dir ${CMAKE_CURRENT_LIST_DIR}/abi)

halvane_test(runtime_abi_test LABEL abi
  SOURCES ${abi_dir}/layout_test.cpp ${abi_dir}/layout_c.c
          ${abi_dir}/yield_test.cpp ${abi_dir}/yield_c.c
          ${abi_dir}/flags_test.cpp ${abi_dir}/guest_memory_test.cpp
          ${abi_dir}/pc_hooks_test.cpp ${abi_dir}/unimplemented_op_test.cpp
  LIBS halvane_runtime halvane_translated_c
  INCLUDES ${abi_dir})

# Generated code's shape through the ABI header: compiled in the build, and
# once more by a test that fails on any warning whatever the build's options.
if(HALVANE_TESTS)
  add_library(abi_translated_form OBJECT ${abi_dir}/translated_form.c)
  target_link_libraries(abi_translated_form PRIVATE halvane_translated_c halvane_flags)
  add_test(NAME abi.translated_form_compiles_without_warning
           COMMAND ${CMAKE_C_COMPILER} ${HALVANE_TRANSLATED_C_FLAGS} -Wall -Wextra -Werror
                   -I${PROJECT_SOURCE_DIR}/src -c ${abi_dir}/translated_form.c -o /dev/null)
  set_tests_properties(abi.translated_form_compiles_without_warning PROPERTIES LABELS abi)
endif()

# Replaces the global operator new, so it is an executable of its own.
halvane_test(runtime_abi_alloc_test LABEL abi
  SOURCES ${abi_dir}/abi_alloc_test.cpp
  LIBS halvane_runtime halvane_alloc_counter)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(runtime_abi_bench ${abi_dir}/abi_bench.cpp)
    target_link_libraries(runtime_abi_bench PRIVATE halvane_runtime benchmark::benchmark
                          halvane_flags)
  endif()
endif()
