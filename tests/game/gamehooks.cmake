# The game's guest-PC hooks and its RAM-code dispatch hook called directly on
# a real bus: one binary without translated twins, one with recording twins.
halvane_test(gamehooks_guest_test LABEL gamehooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/guest_hooks_test.cpp
  LIBS halvane_game halvane_fake_raylib)
halvane_test(gamehooks_ram_test LABEL gamehooks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ram_code_hook_test.cpp
  LIBS halvane_game halvane_fake_raylib)
