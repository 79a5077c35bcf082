set(save_dir ${CMAKE_CURRENT_LIST_DIR}/save)

halvane_test(save_test LABEL save
  SOURCES ${save_dir}/chip_test.cpp ${save_dir}/flash_test.cpp ${save_dir}/state_test.cpp
          ${save_dir}/bus_save_test.cpp
  LIBS halvane_gba)

# Hostile savestate tables under an allocation cap: a vector sized from an
# unchecked length fails the run instead of quietly taking gigabytes.
if(HALVANE_TESTS)
  add_executable(save_hostile_test ${save_dir}/hostile_state_test.cpp
                 ${save_dir}/hostile_bus_test.cpp)
  target_link_libraries(save_hostile_test PRIVATE halvane_gba halvane_test_support
                        GTest::gtest_main halvane_flags)
endif()
halvane_test_process(hostile_state LABEL save EXE save_hostile_test TIMEOUT 60
  ENV ASAN_OPTIONS=max_allocation_size_mb=16:detect_leaks=1:abort_on_error=1)

halvane_fuzz_target(save_state SOURCES ${save_dir}/state_fuzz.cpp LIBS halvane_gba)
halvane_fuzz_target(battery_image SOURCES ${save_dir}/battery_image_fuzz.cpp LIBS halvane_gba)
