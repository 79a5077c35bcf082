# Sound chip: register writes, restarts, the channel step, the FIFOs.
set(apu_dir ${CMAKE_CURRENT_LIST_DIR}/apu)

halvane_test(gba_apu_test LABEL apu
  SOURCES ${apu_dir}/registers_test.cpp ${apu_dir}/channels_test.cpp ${apu_dir}/fifo_test.cpp
  LIBS halvane_gba)
