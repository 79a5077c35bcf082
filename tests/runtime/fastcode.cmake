# The inline work-RAM path of translated code against the bus functions.
set(fastcode_abi_dir ${CMAKE_CURRENT_LIST_DIR}/abi)
halvane_test(runtime_ram_view_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/ram_view_test.cpp
  LIBS halvane_runtime halvane_translated_c)

# Idle loops that wait out hardware events stay learnt across quiet catch-ups.
set(fastcode_idle_dir ${CMAKE_CURRENT_LIST_DIR}/idle)
halvane_test(runtime_idle_events_test LABEL fastcode
  SOURCES ${fastcode_idle_dir}/events_test.cpp ${fastcode_idle_dir}/fixtures.c
          ${CMAKE_CURRENT_LIST_DIR}/irq/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_platform halvane_translated_c
       halvane_empty_dispatch_tables
  INCLUDES ${fastcode_idle_dir} ${CMAKE_CURRENT_LIST_DIR}/irq)
