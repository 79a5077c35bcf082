# Self-heal: the compiler run through fake compilers, backend and switch
# tables, the choice of code image, and whole heals with the host compiler
# into temporary caches.
halvane_test(runtime_heal_test LABEL heal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/selfheal/heal_test.cpp
  LIBS halvane_runtime halvane_empty_dispatch_tables)
if(TARGET runtime_heal_test)
  target_compile_definitions(runtime_heal_test PRIVATE
    HALVANE_TEST_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()
