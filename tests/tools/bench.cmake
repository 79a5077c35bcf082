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
if(TARGET halvane_bench_healed)
  add_test(NAME bench.smoke_healed
           COMMAND halvane_bench_healed --frames 3 --runs 1 --no-idle ${HALVANE_GBA_PROGRAMS_DIR}/bench.gba)
  set_tests_properties(bench.smoke_healed PROPERTIES LABELS bench TIMEOUT 300)
endif()
# A stop requested from another thread is honoured within one scanline of
# guest time (counted in guest cycles, not timed), in translated code and in
# the forced interpreter.
if(TARGET halvane_bench_aot)
  add_test(NAME fastcode.break_latency_translated COMMAND halvane_bench_aot --break-latency 20)
  add_test(NAME fastcode.break_latency_forced
           COMMAND halvane_bench_aot --break-latency 10 --mode forced)
  set_tests_properties(fastcode.break_latency_translated fastcode.break_latency_forced
                       PROPERTIES LABELS fastcode TIMEOUT 300)
endif()

# The idle-heavy public programs as translated code, elision on and off: the
# benchmark command linked with the translation objects the mode conformance
# tests already build for each program (the tables go by address, so one
# executable per program).
if(TARGET halvane_bench)
  foreach(entry arm/arm thumb/thumb memory/memory)
    get_filename_component(prog ${entry} NAME)
    set(objects conform_modes_public_${prog}_translated)
    if(NOT TARGET ${objects})
      continue()
    endif()
    set(rom ${HALVANE_TESTROMS_DIR}/gba-tests/${entry}.gba)
    set(exe halvane_bench_${prog})
    add_executable(${exe} ${HALVANE_BENCH_SOURCES} $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${exe} PRIVATE halvane_guest_runner halvane_runtime halvane_flags)
    target_compile_definitions(${exe} PRIVATE HALVANE_BENCH_TRANSLATED_ROM="${rom}")
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tools/bench)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    # Enough frames for the checks' waits to be elided, so the run with
    # elision off (a child process) runs too.
    add_test(NAME bench.smoke_idle_${prog} COMMAND ${exe} --frames 30 --runs 1 ${rom})
    set_tests_properties(bench.smoke_idle_${prog} PROPERTIES LABELS bench TIMEOUT 300)
    add_test(NAME fastcode.break_latency_${prog} COMMAND ${exe} --break-latency 10 ${rom})
    set_tests_properties(fastcode.break_latency_${prog} PROPERTIES LABELS fastcode TIMEOUT 300)
  endforeach()
endif()

halvane_test(bench_program_test LABEL bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_program_test.cpp
  LIBS halvane_guest_runner
  PROGRAMS bench)
