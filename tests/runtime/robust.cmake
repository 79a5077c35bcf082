# Outside input that must not hang, crash or lose data: refused savestates,
# damaged BIOS images and payloads, files shared between runs, signals.
set(robust_dir ${CMAKE_CURRENT_LIST_DIR})

halvane_test(runtime_robust_test LABEL robust
  SOURCES ${robust_dir}/state/refused_load_test.cpp ${robust_dir}/state/state_machine.cpp
  LIBS halvane_runtime halvane_mods)

halvane_test(runtime_native_depth_test LABEL robust
  SOURCES ${robust_dir}/irq/native_depth_test.cpp ${robust_dir}/irq/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${robust_dir}/irq)
