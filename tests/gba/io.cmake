# IO register block: register semantics by width, interrupts, halt, keys,
# the unhandled report, the IO_0 payload; the MMIO write capture.
set(io_dir ${CMAKE_CURRENT_LIST_DIR}/io)

# The hostile-payload case must finish well within its limit, also under the sanitizers.
halvane_test(gba_io_test LABEL io TIMEOUT 60
  SOURCES ${io_dir}/io_registers_test.cpp ${io_dir}/io_state_test.cpp
  LIBS halvane_gba)

# HALVANE_VERBOSE_IO_WARNINGS is read once: one process per setting.
halvane_test(gba_io_warnings_test LABEL io
  SOURCES ${io_dir}/io_warnings_test.cpp
  LIBS halvane_gba)
halvane_test_process(verbose_io_warnings LABEL io EXE gba_io_warnings_test
  FILTER IoWarnings.Verbose* ENV HALVANE_VERBOSE_IO_WARNINGS=1)
halvane_test_process(verbose_io_warnings_zero LABEL io EXE gba_io_warnings_test
  FILTER IoWarnings.Silent* ENV HALVANE_VERBOSE_IO_WARNINGS=0)

# HALVANE_MMIO_CAP and HALVANE_MMIO_DUMP are read once: one process per case.
# The discovered run covers the case with neither variable.
halvane_test(gba_mmio_capture_test LABEL io
  SOURCES ${io_dir}/mmio_capture_test.cpp
  LIBS halvane_gba)
set(mmio_out ${CMAKE_CURRENT_BINARY_DIR}/mmio_capture)
file(MAKE_DIRECTORY ${mmio_out})
halvane_test_process(mmio_capture_dump_switches_on LABEL io EXE gba_mmio_capture_test
  FILTER MmioCapture.DumpVariableSwitchesItOn
  ENV HALVANE_MMIO_CAP=0 HALVANE_MMIO_DUMP=${mmio_out}/unused.csv)
halvane_test_process(mmio_capture_what LABEL io EXE gba_mmio_capture_test
  FILTER MmioCapture.WhatIsCaptured ENV HALVANE_MMIO_CAP=1)
halvane_test_process(mmio_capture_ring LABEL io EXE gba_mmio_capture_test
  FILTER MmioCapture.RingKeepsTheNewest ENV HALVANE_MMIO_CAP=1)
halvane_test_process(mmio_capture_dump_lines LABEL io EXE gba_mmio_capture_test
  FILTER MmioCapture.DumpLines ENV HALVANE_MMIO_CAP=1)
halvane_test_process(mmio_capture_dump_empty LABEL io EXE gba_mmio_capture_test
  FILTER MmioCapture.EmptyDump ENV HALVANE_MMIO_DUMP=${mmio_out}/empty.csv)
halvane_test_process(mmio_capture_dump_missing_dir LABEL io EXE gba_mmio_capture_test
  FILTER MmioCapture.DumpIntoMissingDirectory
  ENV HALVANE_MMIO_DUMP=${mmio_out}/no-such-dir/mmio.csv)

halvane_fuzz_target(io_state SOURCES ${io_dir}/io_state_fuzz.cpp LIBS halvane_gba)

# The keypad request and STOP.
halvane_test(gba_keypad_stop_test LABEL exact
  SOURCES ${io_dir}/keypad_stop_test.cpp
  LIBS halvane_gba)
