# DMA controller: immediate, VBlank/HBlank and sound-FIFO transfers through
# the bus, their cost, the bounded nesting of starts, EEPROM access by DMA3.
set(dma_dir ${CMAKE_CURRENT_LIST_DIR}/dma)

# The 65,536-unit and nesting cases must finish well within their limit, also under the sanitizers.
halvane_test(gba_dma_test LABEL dma TIMEOUT 120
  SOURCES ${dma_dir}/dma_transfer_test.cpp ${dma_dir}/dma_fifo_test.cpp
          ${dma_dir}/dma_cost_test.cpp ${dma_dir}/dma_nesting_test.cpp
          ${dma_dir}/dma_eeprom_test.cpp
  LIBS halvane_gba)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(gba_dma_alloc_test LABEL dma
  SOURCES ${dma_dir}/dma_alloc_test.cpp
  LIBS halvane_gba halvane_alloc_counter)

# HALVANE_DMA_WATCH_ADDR is read once per kind of transfer: one process per
# setting. The discovered run covers the unset variable.
halvane_test(gba_dma_watch_test LABEL dma
  SOURCES ${dma_dir}/dma_watch_test.cpp
  LIBS halvane_gba)
halvane_test_process(dma_watch_ewram_hex LABEL dma EXE gba_dma_watch_test
  FILTER DmaWatch.EwramAddress* ENV HALVANE_DMA_WATCH_ADDR=0x02000004)
halvane_test_process(dma_watch_ewram_decimal LABEL dma EXE gba_dma_watch_test
  FILTER DmaWatch.EwramAddress* ENV HALVANE_DMA_WATCH_ADDR=33554436)
halvane_test_process(dma_watch_ewram_octal LABEL dma EXE gba_dma_watch_test
  FILTER DmaWatch.EwramAddress* ENV HALVANE_DMA_WATCH_ADDR=0200000004)
halvane_test_process(dma_watch_fifo LABEL dma EXE gba_dma_watch_test
  FILTER DmaWatch.FifoAddress* ENV HALVANE_DMA_WATCH_ADDR=0x040000A0)

# A program, never a timed test.
if(HALVANE_TESTS)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_executable(gba_dma_bench ${dma_dir}/dma_bench.cpp)
    target_link_libraries(gba_dma_bench PRIVATE halvane_gba benchmark::benchmark halvane_flags)
  endif()
endif()

halvane_fuzz_target(dma_program SOURCES ${dma_dir}/dma_fuzz.cpp LIBS halvane_gba)
