# The audio output: the resampler alone, the backend's Audio on the recording
# table, and the real backend playing into SDL's "disk" driver inside a
# virtual X server.
set(audioout_dir ${CMAKE_CURRENT_LIST_DIR}/audio)
halvane_test(audio_resampler_test LABEL audioout
  SOURCES ${audioout_dir}/audio_resampler_test.cpp
  LIBS halvane_host)
halvane_test(audio_output_test LABEL audioout
  SOURCES ${audioout_dir}/audio_output_test.cpp
  LIBS halvane_fake_raylib halvane_host)
halvane_test(audio_device_test LABEL audioout NO_DISCOVER
  SOURCES ${audioout_dir}/audio_device_test.cpp
  LIBS halvane_host halvane_gl_driver_pin PkgConfig::HOSTLIB_DEPS)
halvane_test_window(device LABEL audioout EXE audio_device_test
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/hostlib/lsan.supp")
