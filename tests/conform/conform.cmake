# The project's device programs run in-process: interpreter, our BIOS, the
# real bus and devices stepped by the hardware catch-up.
if(NOT TARGET halvane_bare_machine OR NOT TARGET gba_bios)
  return()
endif()

halvane_test(conform_devprogs_test LABEL conform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_machine.cpp
          ${CMAKE_CURRENT_LIST_DIR}/devprogs_test.cpp
  LIBS halvane_bare_machine halvane_runtime
  PROGRAMS bios irq timers dma keys_halt rtc save
  TIMEOUT 300)
