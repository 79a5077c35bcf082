# Touch automation: scripts on the per-frame pump, key synthesis through the
# VBlank hook, the TCP touch commands and the touch JSON writers.
set(touch_dir ${CMAKE_CURRENT_LIST_DIR}/touch)

halvane_test(touchauto_test LABEL touchauto
  SOURCES ${touch_dir}/touch_pump_test.cpp ${touch_dir}/touch_keys_test.cpp
          ${touch_dir}/touch_commands_test.cpp ${touch_dir}/touch_json_test.cpp
  LIBS halvane_remote)

# The game's shell with a touch handler, driven over its control connection.
if(HALVANE_TESTS AND TARGET Zethport_translated AND TARGET halvane_zethport_runner)
  add_executable(touch_shell ${touch_dir}/touch_shell_main.cpp
                 $<TARGET_OBJECTS:Zethport_translated>)
  target_link_libraries(touch_shell PRIVATE halvane_game halvane_runtime halvane_flags)
  halvane_test(touch_tcp_test LABEL touchauto
    SOURCES ${touch_dir}/touch_tcp_test.cpp
    LIBS halvane_remote halvane_zethport_runner)
  target_compile_definitions(touch_tcp_test PRIVATE TOUCH_SHELL="$<TARGET_FILE:touch_shell>")
  add_dependencies(touch_tcp_test touch_shell)
endif()

halvane_fuzz_target(touch_commands SOURCES ${touch_dir}/touch_commands_fuzz.cpp
  LIBS halvane_remote)
