# Sprite layer and OBJ window: geometry, mapping, priorities, windows and effects
# on whole frames, plus the sprite scenes of the shared picture fixtures (run by
# the compositor's scene and allocation tests) and a libFuzzer target.
set(obj_dir ${CMAKE_CURRENT_LIST_DIR}/ppu)

halvane_fuzz_target(obj_line SOURCES ${obj_dir}/obj_fuzz.cpp LIBS halvane_gba)
if(NOT HALVANE_TESTS)
  return()
endif()

halvane_test(obj_test LABEL obj
  SOURCES ${obj_dir}/sprites_test.cpp ${obj_dir}/obj_window_test.cpp
  LIBS halvane_gba halvane_ppu_scenes)

halvane_test_process(sprite_scenes LABEL obj EXE compose_test
  FILTER "All/Scenes.ShowTheirListedPixels/obj_*")
halvane_test_process(sprite_scenes_allocate_nothing LABEL obj EXE compose_alloc_test)
