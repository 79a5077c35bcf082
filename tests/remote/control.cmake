# Control and observe modes: the core thread and its hooks over a fake slice,
# guest calls handed between threads, and the observe hooks over a fake slot.
halvane_test(remote_control_test LABEL control
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcp_control_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/observe_hooks_test.cpp
  LIBS halvane_remote)
