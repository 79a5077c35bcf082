# The pause menu against a recording window backend: content, changed rows and
# what the backend reports back, activations, key ticks and notes.
halvane_test(pause_menu_test LABEL pause
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pause/pause_menu_test.cpp
  LIBS halvane_host)
