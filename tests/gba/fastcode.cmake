# The hardware model's host fast forms against their plain forms: lines kept
# while their inputs stand still, bitmap lines written where their colours
# changed, frames published by a swap, silent sound
# blocks in bulk, the bus's count of video stores they trust, and whole
# programs with the forms on and off.
halvane_test(gba_host_fast_unit_test LABEL fastcode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu/line_reuse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ppu/direct_line_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mix/bulk_silence_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bus/video_writes_test.cpp
  LIBS halvane_gba halvane_ppu_scenes)

halvane_test(gba_host_fast_program_test LABEL fastcode TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_fast_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS demo video bench dma tone)
