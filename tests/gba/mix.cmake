# Sound chip mixing: block clock, ring, sample log, arithmetic, the AUD0
# payload (hostile ones too, under a timeout), the FIFO trace switch, and the
# tone program through the forced interpreter on the whole runtime.
set(mix_dir ${CMAKE_CURRENT_LIST_DIR}/mix)

halvane_fuzz_target(audio_state SOURCES ${mix_dir}/audio_state_fuzz.cpp LIBS halvane_gba)

halvane_test(gba_mix_test LABEL mix TIMEOUT 60
  SOURCES ${mix_dir}/mix_test.cpp ${mix_dir}/audio_state_test.cpp ${mix_dir}/fifo_trace_test.cpp
  LIBS halvane_gba)

# The trace switch is read once per process. A skipped case would mean the
# variable did not arrive, which must not pass.
halvane_test_process(fifo_trace_on LABEL mix EXE gba_mix_test FILTER "ApuFifoTraceOn.*"
  ENV HALVANE_AUDIO_FIFO_TRACE=1)
if(HALVANE_TESTS)
  set_tests_properties(mix.fifo_trace_on PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

halvane_test(gba_tone_test LABEL mix TIMEOUT 300
  SOURCES ${mix_dir}/tone_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS tone)
