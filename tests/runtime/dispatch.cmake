# Dispatch by guest PC, the call-return stack, PSR access and register banks,
# and the dispatch-miss path. fixtures.c is built as translated code; the
# call-stack cases use this folder's fixtures too.
set(dispatch_dir ${CMAKE_CURRENT_LIST_DIR}/dispatch)

halvane_test(runtime_dispatch_test LABEL dispatch
  SOURCES ${dispatch_dir}/dispatch_test.cpp ${dispatch_dir}/miss_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/call_stack/call_stack_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/psr/psr_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/platform/guest_thread_test.cpp ${dispatch_dir}/fixtures.c
  LIBS halvane_runtime halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${dispatch_dir})

# Rewritten RAM code and a multiplayer context's callbacks at dispatch.
halvane_test(runtime_dispatch_exact_test LABEL exact
  SOURCES ${dispatch_dir}/exact_test.cpp ${dispatch_dir}/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${dispatch_dir})

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(runtime_dispatch_bench ${dispatch_dir}/dispatch_bench.cpp)
    target_link_libraries(runtime_dispatch_bench PRIVATE halvane_runtime
                          halvane_empty_dispatch_tables benchmark::benchmark halvane_flags)
  endif()
endif()

# RAM functions entered by name from translated code.
halvane_test(runtime_dispatch_ram_entry_test LABEL fastcode
  SOURCES ${dispatch_dir}/ram_entry_test.cpp ${dispatch_dir}/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${dispatch_dir})
