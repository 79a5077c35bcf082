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

# Fuzzing a loaded state and a BIOS on the whole runtime, bounded by guest
# cycles, with seeds that fuzz_seeds makes from our own BIOS booting.
if(HALVANE_FUZZ AND HALVANE_BIOS_IMAGE)
  add_library(halvane_fuzz_machine STATIC ${robust_dir}/run/fuzz_machine.cpp)
  target_include_directories(halvane_fuzz_machine PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(halvane_fuzz_machine PRIVATE
    HALVANE_FUZZ_BIOS="${HALVANE_BIOS_IMAGE}")
  target_link_libraries(halvane_fuzz_machine PUBLIC halvane_run halvane_runtime halvane_gba
                        halvane_empty_dispatch_tables PRIVATE halvane_flags)
  add_dependencies(halvane_fuzz_machine gba_bios)
  add_executable(fuzz_seeds ${robust_dir}/run/fuzz_seeds.cpp)
  target_link_libraries(fuzz_seeds PRIVATE halvane_fuzz_machine halvane_flags)
  halvane_fuzz_target(state_run SOURCES ${robust_dir}/run/state_run_fuzz.cpp
    LIBS halvane_fuzz_machine)
  halvane_fuzz_target(state_cpu_meta SOURCES ${robust_dir}/state/cpu_meta_fuzz.cpp
    LIBS halvane_fuzz_machine)
  halvane_fuzz_target(bios_image SOURCES ${robust_dir}/run/bios_image_fuzz.cpp
    LIBS halvane_fuzz_machine)
endif()
