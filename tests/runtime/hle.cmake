set(hle_dir ${CMAKE_CURRENT_LIST_DIR}/bios_hle)

halvane_test(bios_hle_test LABEL hle
  SOURCES ${hle_dir}/bios_hle_golden_test.cpp
          ${hle_dir}/bios_hle_calls_test.cpp
          ${hle_dir}/bios_hle_malformed_test.cpp
          ${hle_dir}/bios_hle_on_cpu_test.cpp
  LIBS halvane_runtime)
halvane_fuzz_target(bios_hle_decompress
  SOURCES ${hle_dir}/bios_hle_decompress_fuzz.cpp
  LIBS halvane_runtime)
# The installed software BIOS on g_cpu and a real attached bus.
halvane_test(bios_hle_runtime_test LABEL hle
  SOURCES ${hle_dir}/bios_hle_runtime_test.cpp
  LIBS halvane_runtime)
# A translated SWI instruction reaching the installed software BIOS through
# runtime_swi, on the interrupt tests' mini BIOS and fixtures.
set(hle_irq_dir ${CMAKE_CURRENT_LIST_DIR}/irq)
halvane_test(bios_hle_swi_entry_test LABEL hle
  SOURCES ${hle_dir}/bios_hle_swi_entry_test.cpp ${hle_irq_dir}/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${hle_irq_dir})
