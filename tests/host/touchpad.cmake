# The on-screen pad: its layout and hit tests, the overlay's touch operations
# and the touch block of the input poll on scripted pointers, and what the
# present draws for it, all on the recording table.
set(touchpad_dir ${CMAKE_CURRENT_LIST_DIR}/touch)
halvane_test(touch_pad_layout_test LABEL touchpad
  SOURCES ${touchpad_dir}/touch_pad_layout_test.cpp
  LIBS halvane_host)
halvane_test(touch_poll_test LABEL touchpad
  SOURCES ${touchpad_dir}/touch_poll_test.cpp
  LIBS halvane_fake_raylib halvane_host halvane_test_support)
halvane_test(pad_drawing_test LABEL touchpad
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/touch/pad_drawing_test.cpp
  LIBS halvane_fake_raylib halvane_host halvane_test_support)
