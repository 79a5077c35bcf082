# Touch automation: scripts on the per-frame pump, key synthesis through the
# VBlank hook, the TCP touch commands and the touch JSON writers.
set(touch_dir ${CMAKE_CURRENT_LIST_DIR}/touch)

halvane_test(touchauto_test LABEL touchauto
  SOURCES ${touch_dir}/touch_pump_test.cpp ${touch_dir}/touch_keys_test.cpp
          ${touch_dir}/touch_commands_test.cpp ${touch_dir}/touch_json_test.cpp
  LIBS halvane_remote)
