# C emitter: builders, per-instruction text, function frame, pre-pass and the
# callee walk, and emission over random images.
if(HALVANE_TESTS)
  halvane_test(armv4t_emit_test LABEL emit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/emit_builders_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/emit_lower_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/emit_function_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/emit_random_test.cpp
    LIBS halvane_armv4t)
endif()

# Every golden text compiled against the translated-code header, as C with the
# translated-code flags and as C++, failing on any warning those flags give.
if(HALVANE_TESTS AND TARGET halvane_translated_c)
  add_executable(armv4t_emit_goldens ${CMAKE_CURRENT_LIST_DIR}/emit_goldens.cpp)
  target_link_libraries(armv4t_emit_goldens PRIVATE halvane_armv4t halvane_flags)
  add_test(NAME emit.goldens_compile_as_c_and_cxx
           COMMAND ${CMAKE_COMMAND}
                   -DGENERATOR=$<TARGET_FILE:armv4t_emit_goldens>
                   -DOUT=${CMAKE_BINARY_DIR}/tests/armv4t/emit_goldens.c
                   -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   "-DC_FLAGS=${HALVANE_TRANSLATED_C_FLAGS}"
                   -DINCLUDE=${PROJECT_SOURCE_DIR}/src
                   -P ${CMAKE_CURRENT_LIST_DIR}/emit/compile_goldens.cmake)
  set_tests_properties(emit.goldens_compile_as_c_and_cxx PROPERTIES LABELS emit TIMEOUT 300)
endif()
