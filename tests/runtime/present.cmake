# The windowed present callback, frame interpolation and the resize-driven
# view on a fake window backend and a real picture and sound chip.
halvane_test(present_frame_test LABEL present
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/present_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run/view_geometry_test.cpp
  LIBS halvane_run)
halvane_test(windowed_shutdown_test LABEL present
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/windowed_shutdown_test.cpp
  LIBS halvane_run)
