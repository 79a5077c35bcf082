# The host frame service on a fake window backend and a live machine.
halvane_test(host_frame_service_test LABEL service
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/run/host_frame_service_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/state/state_machine.cpp
  LIBS halvane_run halvane_mods)
