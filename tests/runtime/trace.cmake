# Runtime trace ring, instruction ring, IRQ and SWI logs, symbol tables.
set(trace_dir ${CMAKE_CURRENT_LIST_DIR}/trace)

halvane_test(runtime_trace_test LABEL trace
  SOURCES ${trace_dir}/trace_ring_test.cpp ${CMAKE_CURRENT_LIST_DIR}/symbols/symbols_test.cpp
          ${trace_dir}/history_files_test.cpp ${CMAKE_CURRENT_LIST_DIR}/symbols/symbols_c.c
  LIBS halvane_runtime halvane_translated_c)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(runtime_trace_alloc_test LABEL trace
  SOURCES ${trace_dir}/trace_alloc_test.cpp
  LIBS halvane_runtime halvane_alloc_counter)

# Switches read once: each case runs only as its own process with its environment.
if(HALVANE_TESTS)
  add_executable(runtime_trace_switch_test ${trace_dir}/trace_switch_test.cpp)
  target_link_libraries(runtime_trace_switch_test PRIVATE halvane_runtime halvane_test_support
                        GTest::gtest_main halvane_flags)
endif()
set(swt $<TARGET_FILE:runtime_trace_switch_test>)
halvane_test_process(switch_runtime_trace_on LABEL trace EXE ${swt}
  FILTER TraceSwitch.TracingOn ENV HALVANE_RUNTIME_TRACE=1)
halvane_test_process(switch_arming_switch_empty_turns_tracing_on LABEL trace EXE ${swt}
  FILTER TraceSwitch.TracingOn ENV HALVANE_TRACE_ON_DISPATCH_MISS=)
halvane_test_process(switch_runtime_trace_zero LABEL trace EXE ${swt}
  FILTER TraceSwitch.TracingOff ENV HALVANE_RUNTIME_TRACE=0 HALVANE_INSN_TRACE=0)
halvane_test_process(switch_runtime_trace_empty LABEL trace EXE ${swt}
  FILTER TraceSwitch.TracingOff ENV HALVANE_RUNTIME_TRACE=)
halvane_test_process(switch_insn_trace_on LABEL trace EXE ${swt}
  FILTER TraceSwitch.InstructionTraceOn ENV HALVANE_INSN_TRACE=1)
halvane_test_process(abort_after_branches_0 LABEL trace EXE ${swt}
  FILTER TraceSwitch.AbortAtTheFirstBranch ENV HALVANE_ABORT_AFTER_BRANCHES=0)
halvane_test_process(abort_after_branches_2 LABEL trace EXE ${swt}
  FILTER TraceSwitch.AbortAtTheThirdBranch ENV HALVANE_ABORT_AFTER_BRANCHES=2)
halvane_test_process(abort_on_branch_pc LABEL trace EXE ${swt}
  FILTER TraceSwitch.AbortAtABranchPc ENV HALVANE_ABORT_ON_BRANCH_PC=0x08000020)
halvane_test_process(abort_on_bios_write LABEL trace EXE ${swt}
  FILTER TraceSwitch.AbortOnABiosRegionWrite ENV HALVANE_ABORT_ON_BIOS_WRITE=1)
halvane_test_process(abort_on_mem_write_addr_frame_value LABEL trace EXE ${swt}
  FILTER TraceSwitch.MemWriteAddrWaitsForItsFrameAndValue
  ENV HALVANE_ABORT_ON_MEM_WRITE_ADDR=0x03001000 HALVANE_ABORT_ON_MEM_WRITE_MIN_FRAME=5
      HALVANE_ABORT_ON_MEM_WRITE_VALUE=0x55 HALVANE_TRACE_DUMP_DEPTH=2)
halvane_test_process(abort_on_mem_write_addr_any_value LABEL trace EXE ${swt}
  FILTER TraceSwitch.MemWriteAddrAnyValue ENV HALVANE_ABORT_ON_MEM_WRITE_ADDR=0x03001000)
halvane_test_process(abort_on_mem_read_high LABEL trace EXE ${swt}
  FILTER TraceSwitch.AbortOnAHighRead ENV HALVANE_ABORT_ON_MEM_READ_HIGH=1)
halvane_test_process(swi_log_set LABEL trace EXE ${swt}
  FILTER TraceSwitch.SwiLogRecordsWhileSet ENV HALVANE_SWI_LOG=swi.csv)
halvane_test_process(swi_log_allocation_failure LABEL trace EXE ${swt}
  FILTER TraceSwitch.SwiLogOffAfterAllocationFailure ENV HALVANE_SWI_LOG=)
halvane_test_process(swi_log_unset LABEL trace EXE ${swt}
  FILTER TraceSwitch.SwiLogIdleWhenUnset)
