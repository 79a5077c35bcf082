# Scanline compositor: unit tables, the shared picture scenes, the quick
# compositor against the reference one, allocation count,
# the fixture PNG tool and a benchmark (a program, never a timed test).
set(compose_dir ${CMAKE_CURRENT_LIST_DIR}/ppu)

halvane_fuzz_target(compose_line SOURCES ${compose_dir}/compose_fuzz.cpp
                    LIBS halvane_gba)
if(NOT HALVANE_TESTS)
  return()
endif()

add_library(halvane_ppu_scenes STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/ppu_scenes.c
  ${PROJECT_SOURCE_DIR}/tests/support/ppu_scene_host.cpp)
target_include_directories(halvane_ppu_scenes PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(halvane_ppu_scenes PUBLIC halvane_gba PRIVATE halvane_flags)

halvane_test(compose_test LABEL compose
  SOURCES ${compose_dir}/compose_test.cpp
          ${compose_dir}/compose_effects_test.cpp
          ${compose_dir}/compose_scenes_test.cpp
          ${compose_dir}/compose_quick_test.cpp
  LIBS halvane_gba halvane_ppu_scenes)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(compose_alloc_test LABEL compose
  SOURCES ${compose_dir}/compose_alloc_test.cpp
  LIBS halvane_gba halvane_ppu_scenes halvane_alloc_counter)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(compose_bench ${compose_dir}/compose_bench.cpp)
  target_link_libraries(compose_bench PRIVATE halvane_ppu_scenes benchmark::benchmark
                        halvane_flags)
endif()

# The fixture PNG tool, for looking at a scene.
add_library(halvane_ppu_fixture_png STATIC ${compose_dir}/ppu_fixture_png.cpp)
target_include_directories(halvane_ppu_fixture_png PUBLIC ${compose_dir})
target_link_libraries(halvane_ppu_fixture_png PUBLIC halvane_ppu_scenes halvane_remote
                      PRIVATE halvane_flags)
add_executable(ppu_fixture_png ${compose_dir}/ppu_fixture_png_main.cpp)
target_link_libraries(ppu_fixture_png PRIVATE halvane_ppu_fixture_png halvane_flags)
