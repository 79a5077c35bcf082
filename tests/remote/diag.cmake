# What a run leaves at its end and the frame-grained diagnostics: exit
# artefacts, session diagnostics, the memory write trace and the frame-phase
# ring.
if(HALVANE_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
endif()
halvane_test(remote_diag_test LABEL diag
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_artifacts_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/session_diagnostics_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wram_trace_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/frame_phase_test.cpp
  LIBS halvane_remote halvane_run nlohmann_json::nlohmann_json)

# Replaces the global operator new, so it is an executable of its own.
halvane_test(remote_diag_alloc_test LABEL diag
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_phase_alloc_test.cpp
  LIBS halvane_remote halvane_alloc_counter)
