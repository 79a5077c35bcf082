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
