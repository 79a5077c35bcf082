# The control set, the host overlay and the menu engines on the recording
# table, and an open menu drawn by the real library in a virtual X server.
set(overlay_gui_dir ${CMAKE_CURRENT_LIST_DIR}/hostlib/gui)
halvane_test(gui_test LABEL overlay
  SOURCES ${overlay_gui_dir}/gui_test.cpp
  LIBS halvane_fake_raylib halvane_gui halvane_hostlib)
set(overlay_dir ${CMAKE_CURRENT_LIST_DIR}/overlay)
halvane_test(overlay_test LABEL overlay
  SOURCES ${overlay_dir}/raylib_overlay_test.cpp ${overlay_dir}/menu_engine_test.cpp
  LIBS halvane_fake_raylib halvane_host)
halvane_test(menu_hosting_test LABEL overlay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend/menu_hosting_test.cpp
  LIBS halvane_fake_raylib halvane_host)
