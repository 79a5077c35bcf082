# Every case runs in a process of its own group; the window groups inside a
# virtual X server. Leaks inside Mesa, X11 and SDL are suppressed by name.
set(hostlib_lsan "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/hostlib/lsan.supp")
halvane_test(hostlib_test LABEL hostlib NO_DISCOVER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostlib/window_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hostlib/headless_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hostlib/audio_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hostlib/draw_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hostlib/shader_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hostlib/input_test.cpp
  LIBS halvane_hostlib halvane_gl_driver_pin PkgConfig::HOSTLIB_DEPS)
foreach(group IN ITEMS Headless Audio NoDisplay)
  halvane_test_process(${group} LABEL hostlib EXE hostlib_test FILTER "${group}*"
                       ENV ${hostlib_lsan})
endforeach()
foreach(group IN ITEMS NoDisplay Draw Shader Text Keys Gamepad)
  halvane_test_window(window_${group} LABEL hostlib EXE hostlib_test FILTER "${group}*"
                      ENV ${hostlib_lsan})
endforeach()
