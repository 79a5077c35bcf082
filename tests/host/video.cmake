# Video presentation on the recording table, and read back from a real window
# in a virtual X server.
set(video_dir ${CMAKE_CURRENT_LIST_DIR}/backend)
halvane_test(video_test LABEL video
  SOURCES ${video_dir}/video_test.cpp ${video_dir}/video_pass_test.cpp
  LIBS halvane_fake_raylib halvane_host)
halvane_test(video_window_test LABEL video NO_DISCOVER
  SOURCES ${video_dir}/video_window_test.cpp
  LIBS halvane_host halvane_gl_driver_pin PkgConfig::HOSTLIB_DEPS)
halvane_test_window(video_window LABEL video EXE video_window_test
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/hostlib/lsan.supp")
