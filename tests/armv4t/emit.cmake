# C emitter: builders, per-instruction text, function frame, pre-pass and the
# callee walk, and emission over random images.
set(emit_dir ${CMAKE_CURRENT_LIST_DIR}/emit)

if(HALVANE_TESTS)
  halvane_test(armv4t_emit_test LABEL emit
    SOURCES ${emit_dir}/emit_builders_test.cpp
            ${emit_dir}/emit_lower_test.cpp
            ${emit_dir}/emit_function_test.cpp
            ${emit_dir}/emit_random_test.cpp
    LIBS halvane_armv4t)
endif()

# Generated in the build: the golden texts, and the semantic table of
# one-instruction functions (built as translated C, for a runner against the
# interpreter). A test compiles both as C with the translated-code flags and
# as C++, failing on any warning those flags give.
if(HALVANE_TESTS AND TARGET halvane_translated_c)
  set(emit_gen_dir ${CMAKE_BINARY_DIR}/tests/armv4t)
  add_executable(armv4t_emit_goldens ${emit_dir}/emit_goldens.cpp)
  target_link_libraries(armv4t_emit_goldens PRIVATE halvane_armv4t halvane_flags)
  add_executable(armv4t_emit_semantic_gen ${emit_dir}/emit_semantic_gen.cpp)
  target_link_libraries(armv4t_emit_semantic_gen PRIVATE halvane_armv4t halvane_flags)
  add_custom_command(OUTPUT ${emit_gen_dir}/emit_goldens.c
    COMMAND armv4t_emit_goldens ${emit_gen_dir}/emit_goldens.c
    DEPENDS armv4t_emit_goldens COMMENT "Writing the emitter goldens" VERBATIM)
  add_custom_command(OUTPUT ${emit_gen_dir}/emit_semantic_table.c
    COMMAND armv4t_emit_semantic_gen ${emit_gen_dir}/emit_semantic_table.c
    DEPENDS armv4t_emit_semantic_gen COMMENT "Writing the emitter semantic table" VERBATIM)
  add_custom_target(armv4t_emit_generated ALL
    DEPENDS ${emit_gen_dir}/emit_goldens.c ${emit_gen_dir}/emit_semantic_table.c)

  add_library(armv4t_emit_semantic_table OBJECT ${emit_gen_dir}/emit_semantic_table.c)
  target_include_directories(armv4t_emit_semantic_table PUBLIC ${emit_dir})
  target_link_libraries(armv4t_emit_semantic_table PRIVATE halvane_translated_c)

  # The semantic runner: each table function under the runtime against the
  # interpreter. One executable; loads, stores, swaps and multiplies run here,
  # the rest under the lowering's label.
  add_executable(armv4t_semantic_test ${emit_dir}/emit_semantic_test.cpp
                                      ${emit_dir}/semantic_machine.cpp)
  target_link_libraries(armv4t_semantic_test PRIVATE armv4t_emit_semantic_table halvane_runtime
                        halvane_test_support GTest::gtest_main halvane_flags)
  halvane_test_process(semantics LABEL emit EXE armv4t_semantic_test
                       FILTER EmitSemantics.* TIMEOUT 600)

  # A test compiling the generated files as C and as C++ (also used by the
  # lowering fragment).
  function(halvane_generated_c_test name label)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} "-DFILES=${ARGN}"
                     -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                     "-DC_FLAGS=${HALVANE_TRANSLATED_C_FLAGS}"
                     "-DINCLUDES=${PROJECT_SOURCE_DIR}/src;${PROJECT_SOURCE_DIR}/tests/armv4t/emit"
                     -P ${PROJECT_SOURCE_DIR}/tests/armv4t/emit/compile_generated.cmake)
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 600)
  endfunction()
  halvane_generated_c_test(emit.generated_c_compiles_as_c_and_cxx emit
                           ${emit_gen_dir}/emit_goldens.c ${emit_gen_dir}/emit_semantic_table.c)
endif()
