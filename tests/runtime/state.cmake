# Savestate container, state files, battery-save flush, slot and suspend paths.
set(state_dir ${CMAKE_CURRENT_LIST_DIR}/state)

halvane_test(runtime_state_test LABEL state
  SOURCES ${state_dir}/state_machine.cpp ${state_dir}/container_test.cpp
          ${state_dir}/files_test.cpp ${state_dir}/battery_save_test.cpp
  LIBS halvane_runtime halvane_mods)

halvane_fuzz_target(state_container
  SOURCES ${state_dir}/container_fuzz.cpp
  LIBS halvane_runtime halvane_mods)
