# Video presentation on the recording table, and read back from a real window
# in a virtual X server.
set(video_dir ${CMAKE_CURRENT_LIST_DIR}/backend)
halvane_test(video_test LABEL video
  SOURCES ${video_dir}/video_test.cpp ${video_dir}/video_pass_test.cpp
  LIBS halvane_fake_raylib halvane_host)
