# Sound chip: register writes, restarts, the channel step, the FIFOs.
set(apu_dir ${CMAKE_CURRENT_LIST_DIR}/apu)

halvane_test(gba_apu_test LABEL apu
  SOURCES ${apu_dir}/registers_test.cpp ${apu_dir}/channels_test.cpp ${apu_dir}/fifo_test.cpp
  LIBS halvane_gba)

# Through the bus and the IO block that forwards the sound registers.
halvane_test(gba_apu_io_test LABEL apu SOURCES ${apu_dir}/apu_io_test.cpp LIBS halvane_gba)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(gba_apu_bench ${apu_dir}/apu_bench.cpp)
    target_link_libraries(gba_apu_bench PRIVATE halvane_gba benchmark::benchmark halvane_flags)
  endif()
endif()
