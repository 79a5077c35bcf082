# The on-screen pad: its layout and hit tests, the overlay's touch operations
# and the touch block of the input poll on scripted pointers, and what the
# present draws for it, all on the recording table.
set(touchpad_dir ${CMAKE_CURRENT_LIST_DIR}/touch)
halvane_test(touch_pad_layout_test LABEL touchpad
  SOURCES ${touchpad_dir}/touch_pad_layout_test.cpp
  LIBS halvane_host)
