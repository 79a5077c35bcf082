# The throughput benchmark is a program, never a timed test: this smoke run
# on a few frames only keeps it from rotting (it fails when a run fails).
if(TARGET halvane_bench)
  add_test(NAME bench.smoke COMMAND halvane_bench --frames 3 --idle-frames 3 --runs 1)
  set_tests_properties(bench.smoke PROPERTIES LABELS bench TIMEOUT 300)
endif()
if(TARGET halvane_bench_aot)
  add_test(NAME bench.smoke_translated
           COMMAND halvane_bench_aot --frames 3 --runs 1 --no-idle ${HALVANE_GBA_PROGRAMS_DIR}/bench.gba)
  set_tests_properties(bench.smoke_translated PROPERTIES LABELS bench TIMEOUT 300)
endif()

halvane_test(bench_program_test LABEL bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_program_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS bench)
