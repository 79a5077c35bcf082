# Zethport's start-up: the game's main body in process, and the executable as
# a player runs it.
if(TARGET Zethport)
  halvane_test(game_main_test LABEL startup
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_main_test.cpp
    LIBS halvane_game)

  add_library(halvane_zethport_runner STATIC ${CMAKE_CURRENT_LIST_DIR}/zethport_runner.cpp)
  target_include_directories(halvane_zethport_runner PUBLIC ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(halvane_zethport_runner PUBLIC halvane_test_support halvane_gba
                        PRIVATE halvane_flags)
  target_compile_definitions(halvane_zethport_runner PRIVATE
    ZETHPORT_PATH="$<TARGET_FILE:Zethport>"
    DEMO_ROM_PATH="${HALVANE_GBA_PROGRAMS_DIR}/demo.gba"
    BUILT_GAME_TOML="${CMAKE_BINARY_DIR}/game.toml")
  add_dependencies(halvane_zethport_runner Zethport)

  halvane_test(zethport_startup_test LABEL startup
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_startup_test.cpp
    LIBS halvane_zethport_runner)
endif()
