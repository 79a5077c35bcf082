# Lowering of data processing, branches and block transfers: exact texts of
# the golden cases, and the same cases generated in the build as one C file
# compiled as C with the translated-code flags and as C++.
if(HALVANE_TESTS)
  halvane_test(armv4t_lower_test LABEL lower
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/lower_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lower_cases.cpp
    LIBS halvane_armv4t)
  target_compile_definitions(armv4t_lower_test PRIVATE
    HALVANE_LOWER_GOLDENS="${CMAKE_CURRENT_LIST_DIR}/lower_goldens.txt")
endif()

if(HALVANE_TESTS AND TARGET halvane_translated_c)
  set(lower_gen_dir ${CMAKE_BINARY_DIR}/tests/armv4t)
  add_executable(armv4t_lower_goldens ${CMAKE_CURRENT_LIST_DIR}/lower_goldens.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/lower_cases.cpp)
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
