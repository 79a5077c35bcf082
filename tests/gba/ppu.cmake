# Picture chip: latches, lines and frames, margins, the scheduled timing through
# the IO block, the PPU0 payload (hostile payloads with a time limit, also under
# the sanitizers), allocation count and a fuzz target for the payload loader.
set(ppu_dir ${CMAKE_CURRENT_LIST_DIR}/ppu)

halvane_test(gba_ppu_test LABEL ppu
  SOURCES ${ppu_dir}/ppu_latch_test.cpp ${ppu_dir}/ppu_frame_test.cpp
          ${ppu_dir}/ppu_schedule_test.cpp
  LIBS halvane_gba halvane_ppu_scenes)

# Each hostile payload is followed by a frame of catch-up: bounded in time.
halvane_test(gba_ppu_state_test LABEL ppu TIMEOUT 60
  SOURCES ${ppu_dir}/ppu_state_test.cpp
  LIBS halvane_gba halvane_ppu_scenes)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(gba_ppu_alloc_test LABEL ppu
  SOURCES ${ppu_dir}/ppu_alloc_test.cpp
  LIBS halvane_gba halvane_ppu_scenes halvane_alloc_counter)

halvane_fuzz_target(ppu_state SOURCES ${ppu_dir}/ppu_state_fuzz.cpp LIBS halvane_gba)
