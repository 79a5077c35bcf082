# The host mixer: plugin streams and their epochs, clips and voices, mixing
# at the chip's rates, and the C interface plugins call.
set(hostmix_dir ${CMAKE_CURRENT_LIST_DIR}/host_mixer)

halvane_test(gba_host_mixer_test LABEL hostmix
  SOURCES ${hostmix_dir}/host_mixer_test.cpp ${hostmix_dir}/mod_audio_c.c
  LIBS halvane_gba)

halvane_benchmark(gba_host_mixer_bench SOURCES ${hostmix_dir}/host_mixer_bench.cpp LIBS halvane_gba)
