# Translated code's inline break check and charge against the full functions,
# on the mini BIOS of the IRQ tests.
set(fast_gate_dir ${CMAKE_CURRENT_LIST_DIR}/irq)

halvane_test(runtime_fast_gate_test LABEL bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/abi/fast_gate_test.cpp ${fast_gate_dir}/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${fast_gate_dir})
