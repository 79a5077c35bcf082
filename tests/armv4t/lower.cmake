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

  add_test(NAME lower.generated_c_compiles_as_c_and_cxx
           COMMAND ${CMAKE_COMMAND}
                   "-DFILES=${lower_gen_dir}/lower_goldens.c;${lower_gen_dir}/emit_semantic_table.c"
                   -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   "-DC_FLAGS=${HALVANE_TRANSLATED_C_FLAGS}"
                   "-DINCLUDES=${PROJECT_SOURCE_DIR}/src;${CMAKE_CURRENT_LIST_DIR}/emit"
                   -P ${CMAKE_CURRENT_LIST_DIR}/emit/compile_generated.cmake)
  set_tests_properties(lower.generated_c_compiles_as_c_and_cxx PROPERTIES LABELS lower TIMEOUT 600)
endif()
