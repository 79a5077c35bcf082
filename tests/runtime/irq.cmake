# Break check and present in place, SWI and IRQ entry on the mini BIOS,
# context capture and restore. fixtures.c is built as translated code.
set(irq_dir ${CMAKE_CURRENT_LIST_DIR}/irq)
set(break_check_dir ${CMAKE_CURRENT_LIST_DIR}/break_check)

halvane_test(runtime_irq_test LABEL irq
  SOURCES ${irq_dir}/irq_test.cpp ${irq_dir}/swi_test.cpp ${break_check_dir}/break_test.cpp
          ${irq_dir}/context_test.cpp ${irq_dir}/delivery_test.cpp
          ${break_check_dir}/timing_test.cpp ${irq_dir}/fixtures.c
  LIBS halvane_runtime halvane_gba halvane_translated_c halvane_empty_dispatch_tables
  INCLUDES ${irq_dir})

# The multiplayer continuation an IRQ's exception return closes.
halvane_test(runtime_irq_continuation_test LABEL exact
  SOURCES ${irq_dir}/continuation_pop_test.cpp
  LIBS halvane_runtime halvane_gba halvane_empty_dispatch_tables)

# Switches read once: each case runs only as its own process with its environment.
if(HALVANE_TESTS)
  add_executable(runtime_irq_switch_test ${irq_dir}/switch_test.cpp ${irq_dir}/fixtures.c)
  target_link_libraries(runtime_irq_switch_test PRIVATE halvane_runtime halvane_gba
                        halvane_translated_c halvane_empty_dispatch_tables GTest::gtest_main
                        halvane_flags)
  target_include_directories(runtime_irq_switch_test PRIVATE ${irq_dir})
endif()
set(swi $<TARGET_FILE:runtime_irq_switch_test>)
halvane_test_process(switch_yield_on_vblank_zero LABEL irq EXE ${swi}
  FILTER Switch.YieldOffNeverPresents ENV HALVANE_YIELD_ON_VBLANK=0)
halvane_test_process(switch_yield_on_vblank_double_zero LABEL irq EXE ${swi}
  FILTER Switch.YieldOnPresents ENV HALVANE_YIELD_ON_VBLANK=00)
halvane_test_process(switch_present_depth_0x20 LABEL irq EXE ${swi}
  FILTER Switch.DepthFortyOverALimitOf32UnwindsEachPresent
  ENV HALVANE_PRESENT_IN_PLACE_CALL_DEPTH=0x20)
halvane_test_process(abort_on_irq_depth_2 LABEL irq EXE ${swi}
  FILTER Switch.AbortOnIrqDepthStopsAtTheSecondNestedEntry ENV HALVANE_ABORT_ON_IRQ_DEPTH=2)
