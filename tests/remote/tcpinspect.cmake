# The sound-chip, capture and trace commands of the debug server: through the
# command table on a mixing bus, and under their environment switches, each
# switch set in a process of its own.
if(HALVANE_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
endif()
halvane_test(remote_tcp_inspect_test LABEL tcpinspect
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcp_inspect_test.cpp
  LIBS halvane_remote nlohmann_json::nlohmann_json)

if(NOT HALVANE_TESTS)
  return()
endif()
add_executable(remote_tcp_inspect_switch_test ${CMAKE_CURRENT_LIST_DIR}/tcp_inspect_switch_test.cpp)
target_link_libraries(remote_tcp_inspect_switch_test PRIVATE halvane_remote
                      nlohmann_json::nlohmann_json GTest::gtest_main halvane_flags)
set(inspect_exe $<TARGET_FILE:remote_tcp_inspect_switch_test>)
set(inspect_unset HALVANE_AUDIO_FIFO_TRACE= HALVANE_MMIO_CAP= HALVANE_MMIO_DUMP=
                  HALVANE_RUNTIME_TRACE= HALVANE_INSN_TRACE=)
halvane_test_process(switches_off LABEL tcpinspect EXE ${inspect_exe} FILTER "SwitchesOff.*"
  ENV ${inspect_unset})
halvane_test_process(audio_trace_on LABEL tcpinspect EXE ${inspect_exe} FILTER "AudioTraceOn.*"
  ENV ${inspect_unset} HALVANE_AUDIO_FIFO_TRACE=1)
halvane_test_process(mmio_cap_on LABEL tcpinspect EXE ${inspect_exe} FILTER "MmioCapOn.*"
  ENV ${inspect_unset} HALVANE_MMIO_CAP=1)
halvane_test_process(runtime_trace_on LABEL tcpinspect EXE ${inspect_exe}
  FILTER "RuntimeTraceOn.*" ENV ${inspect_unset} HALVANE_RUNTIME_TRACE=1)
halvane_test_process(insn_trace_on LABEL tcpinspect EXE ${inspect_exe} FILTER "InsnTraceOn.*"
  ENV ${inspect_unset} HALVANE_INSN_TRACE=1)
