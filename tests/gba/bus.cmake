# Guest memory bus: memory map, accesses by region, open bus, wait states,
# prefetch, binding; the device classes it is built with; the payload reader.
set(bus_dir ${CMAKE_CURRENT_LIST_DIR}/bus)

halvane_test(gba_bus_test LABEL bus
  SOURCES ${bus_dir}/memory_map_test.cpp ${bus_dir}/bus_access_test.cpp
          ${bus_dir}/bus_devices_test.cpp ${bus_dir}/bus_timing_test.cpp
          ${bus_dir}/unmapped_log_test.cpp
  LIBS halvane_gba)

# The log switch is looked up at every access; "0" switches it on like any value.
halvane_test_process(unmapped_log_on LABEL bus EXE gba_bus_test FILTER UnmappedLog.*
  ENV HALVANE_LOG_UNMAPPED=0)

# Its own program: it checks the global tables before any bus exists.
halvane_test(gba_wait_table_test LABEL bus
  SOURCES ${bus_dir}/wait_table_test.cpp ${bus_dir}/runtime_waits_c.c
  LIBS halvane_gba)

halvane_test(gba_bus_chips_test LABEL bus
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu/ppu_timing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/apu/fifo_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp
  LIBS halvane_gba)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(gba_bus_alloc_test LABEL bus
  SOURCES ${bus_dir}/bus_alloc_test.cpp
  LIBS halvane_gba halvane_alloc_counter)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(gba_bus_bench ${bus_dir}/bus_bench.cpp)
    target_link_libraries(gba_bus_bench PRIVATE halvane_gba benchmark::benchmark halvane_flags)
  endif()
endif()

halvane_fuzz_target(bus_access SOURCES ${bus_dir}/bus_access_fuzz.cpp LIBS halvane_gba)

# Instruction fetches from the BIOS against data reads; open bus after the
# prefetched opcodes.
halvane_test(gba_bus_bios_fetch_test LABEL exact
  SOURCES ${bus_dir}/bios_fetch_test.cpp ${bus_dir}/open_bus_prefetch_test.cpp
  LIBS halvane_gba)
