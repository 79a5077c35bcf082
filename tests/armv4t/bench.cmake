# The forced interpreter's slices: the same machine as single steps.
halvane_test(armv4t_force_slice_test LABEL bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge/force_slice_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS bench bench_stop vcount_spin keys_halt irq dma timers save cpu_conformance bios
  TIMEOUT 300)
