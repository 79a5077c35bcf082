# IO register block: register semantics by width, interrupts, halt, keys,
# the unhandled report, the IO_0 payload; the MMIO write capture.
set(io_dir ${CMAKE_CURRENT_LIST_DIR}/io)

halvane_test(gba_io_test LABEL io
  SOURCES ${io_dir}/io_registers_test.cpp ${io_dir}/io_state_test.cpp
  LIBS halvane_gba)
