# The demo played in a window on a virtual X server whose screen is also a
# file (-fbdir), so tests read what a player sees; one server per case.
if(HALVANE_TESTS AND TARGET Zethport AND HALVANE_XVFB_RUN)
  find_package(PNG REQUIRED)
  halvane_test(zethport_play_test LABEL play NO_DISCOVER
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/zethport_play_test.cpp ${CMAKE_CURRENT_LIST_DIR}/x_window.cpp
    LIBS halvane_zethport_runner halvane_platform PNG::PNG
    PROGRAMS tone)
  # The tone program's pitch comes from its own shell.
  if(TARGET conform_shell_tone)
    target_compile_definitions(zethport_play_test PRIVATE
      TONE_SHELL_PATH="$<TARGET_FILE:conform_shell_tone>")
    add_dependencies(zethport_play_test conform_shell_tone gba_bios)
  endif()
  foreach(case IN ITEMS ScreenshotEqualsTheHeadlessPictureOfTheFrameItShows
                        HeldKeysShowInTheNextScreenshotsAndClearAfterRelease
                        EscapeEndsTheRunWithTheBatterySaveWritten
                        SavestateSlotOneSavesLoadsAndSurvivesARestart
                        FastForwardHeldRunsThreeFramesPerShownOne
                        MenuHotkeyOpensThePauseMenu
                        RightOnVolumeStepsItByFiveAndRewritesTheSettings
                        ToneShellPlaysEachToneAtItsPitchAtBothRates
                        VolumeLoweredToFiftyHalvesTheToneAfterARestart)
    set(fb ${CMAKE_CURRENT_BINARY_DIR}/play_fb/${case})
    file(MAKE_DIRECTORY ${fb})
    add_test(NAME play.${case}
             COMMAND ${HALVANE_XVFB_RUN} -n ${HALVANE_XVFB_BASE} -a
                     -s "-screen 0 1280x1024x24 -noreset -fbdir ${fb}"
                     $<TARGET_FILE:zethport_play_test> --gtest_filter=PlayWindow.${case})
    set_tests_properties(play.${case} PROPERTIES LABELS play TIMEOUT 300
                         ENVIRONMENT "HALVANE_PLAY_FBDIR=${fb};LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../host/hostlib/lsan.supp"
                         RESOURCE_LOCK halvane_xvfb)
  endforeach()
endif()
