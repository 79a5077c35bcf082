# The touch model and its gesture recognizer: gesture scripts, rings, lists,
# claims, layout mapping, three threads at once.
set(touch_dir ${CMAKE_CURRENT_LIST_DIR}/touch)

halvane_test(touch_test LABEL touch
  SOURCES ${touch_dir}/gesture_recognizer_test.cpp ${touch_dir}/touch_state_test.cpp
          ${touch_dir}/touch_threads_test.cpp
  LIBS halvane_remote)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(touch_alloc_test LABEL touch
  SOURCES ${touch_dir}/touch_alloc_test.cpp
  LIBS halvane_remote halvane_alloc_counter)
