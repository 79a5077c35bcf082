# The window backend's input on a scripted keyboard, gamepad and clock: key
# tables, the settings sections that rebind them, and each frame's requests.
set(keys_dir ${CMAKE_CURRENT_LIST_DIR}/input)
halvane_test(key_input_test LABEL keys
  SOURCES ${keys_dir}/key_input_test.cpp
  LIBS halvane_fake_raylib halvane_host halvane_test_support halvane_alloc_counter)
