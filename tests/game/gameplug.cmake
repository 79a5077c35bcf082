# The game's plugins, frame hook, "Cheats" menu pair and "FF" button: the
# registrations as static initialisation leaves them, the frame hook on a real
# bus with the rumble hooks, and the button on a recording overlay.
halvane_test(gameplug_plugins_test LABEL gameplug
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_plugins_test.cpp
  LIBS halvane_game halvane_fake_raylib)
halvane_test(gameplug_frame_test LABEL gameplug
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_frame_test.cpp
  LIBS halvane_game halvane_fake_raylib)
halvane_test(gameplug_ui_test LABEL gameplug
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cheats_menu_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ff_button_test.cpp
  LIBS halvane_game)
