# The inline work-RAM path of translated code against the bus functions.
set(fastcode_abi_dir ${CMAKE_CURRENT_LIST_DIR}/abi)
halvane_test(runtime_ram_view_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/ram_view_test.cpp
  LIBS halvane_runtime halvane_translated_c)
# The RAM access bound fast runs load, against the wait table through every
# writer of the table.
halvane_test(runtime_ram_word_max_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/ram_word_max_test.cpp
  LIBS halvane_runtime halvane_gba)
# The bus's summary of its code pages that fast runs' stores test, as
# dispatch marks and clears the pages.
halvane_test(runtime_code_regions_test LABEL fastcode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dispatch/code_regions_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dispatch/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/dispatch)
# Cartridge loads of translated code copied from the image against the bus's read.
halvane_test(runtime_rom_loads_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/rom_loads_test.cpp
  LIBS halvane_runtime)

# Fast runs' halfword and word stores to palette, VRAM and OAM against the
# bus functions.
halvane_test(runtime_video_stores_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/video_stores_test.cpp
  LIBS halvane_runtime)

# The sparse budget's distances and a frame of charges dense and sparse; the
# catch-up's own tests again with the dense budget.
halvane_test(runtime_sparse_budget_test LABEL fastcode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catchup/sparse_budget_test.cpp
  LIBS halvane_runtime)
halvane_test_process(catchup_dense_budget LABEL fastcode EXE runtime_catchup_test
  ENV HALVANE_SPARSE_BUDGET=0)

# The catch-up's slices to the next event that can act against a slice per
# device event.
halvane_test(runtime_acting_slices_test LABEL fastcode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/catchup/acting_slices_test.cpp
  LIBS halvane_runtime)

# The inline pushes and returns of translated code against the call-return
# stack's functions, and the word behind calls by name.
halvane_test(runtime_call_stack_inline_test LABEL fastcode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/call_stack/call_stack_inline_test.cpp
  LIBS halvane_runtime halvane_gba halvane_empty_dispatch_tables)

# Idle loops that wait out hardware events stay learnt across quiet catch-ups.
set(fastcode_idle_dir ${CMAKE_CURRENT_LIST_DIR}/idle)
halvane_test(runtime_idle_events_test LABEL fastcode
  SOURCES ${fastcode_idle_dir}/events_test.cpp ${fastcode_idle_dir}/fixtures.c
          ${CMAKE_CURRENT_LIST_DIR}/irq/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_platform halvane_translated_c
       halvane_empty_dispatch_tables
  INCLUDES ${fastcode_idle_dir} ${CMAKE_CURRENT_LIST_DIR}/irq)

# The flags fast runs keep in locals: conditions and write-back.
halvane_test(runtime_local_flags_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/local_flags_test.cpp
  LIBS halvane_runtime halvane_translated_c)

# The conditions translated code finds in its summary word alone, set and
# cleared in every order, and the tiny image's loop honouring each; again with
# the fast forms off.
if(TARGET aot_tiny_image)
  halvane_add_translated_executable(runtime_gate_switches_test
    ROM ${tiny_out}/tiny.gba CONFIG ${aot_dir}/tiny.toml
    SOURCES ${fastcode_abi_dir}/gate_switches_test.cpp
    LIBRARIES halvane_runtime halvane_test_support GTest::gtest_main
    DEPENDS aot_tiny_image)
  target_compile_definitions(runtime_gate_switches_test PRIVATE
    HALVANE_TINY_IMAGE="${tiny_out}/tiny.gba")
  gtest_discover_tests(runtime_gate_switches_test DISCOVERY_MODE PRE_TEST TEST_PREFIX "fastcode."
                       PROPERTIES LABELS fastcode TIMEOUT 120)
  halvane_test_process(gate_switches_slow LABEL fastcode EXE runtime_gate_switches_test
    ENV HALVANE_FAST_BLOCKS=0)
endif()
