# The configure-time library check (cmake/HalvaneTargets.cmake) run on small
# fixture trees: tests/layout/fixtures/base, a tree that passes, with a case's
# files laid over it. Each case configures in its own folder of the build tree.
if(HALVANE_TESTS)
  set(layout_fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures)
  # <case> [<regex the failed configure must print>]
  set(layout_cases
    "clean"
    "gba_includes_runtime|src/gba/lcd.hpp .fx_gba. includes .runtime/abi.hpp. of fx_runtime"
    "gba_includes_runtime_relative|src/gba/lcd.hpp .fx_gba. includes .../runtime/abi.hpp. of fx_runtime"
    "cpu_includes_taken_folder|src/cpu/exec.cpp .fx_cpu. includes .cpu/bridge/bridge.hpp. of fx_runtime"
    "dep_cycle|Library dependency cycle:.*fx_gba -> fx_runtime -> fx_gba"
    "link_cycle|Library dependency cycle:.*fx_cpu -> fx_runtime -> fx_gba -> fx_cpu"
    "folder_owned_twice|two libraries:.*src/cpu/bridge/bridge..pp.*fx_cpu and fx_runtime")
  foreach(entry IN LISTS layout_cases)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 case)
    set(expect)
    list(LENGTH entry n)
    if(n GREATER 1)
      list(GET entry 1 expect)
    endif()
    add_test(NAME layout.${case}
      COMMAND ${CMAKE_COMMAND} -DCASE=${case} -DFIXTURES=${layout_fixtures}
              -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layout/${case}
              -DHALVANE_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake -DGENERATOR=${CMAKE_GENERATOR}
              -DCXX=${CMAKE_CXX_COMPILER} "-DEXPECT=${expect}"
              -P ${layout_fixtures}/run_case.cmake)
    set_tests_properties(layout.${case} PROPERTIES LABELS layout TIMEOUT 60)
  endforeach()
endif()
