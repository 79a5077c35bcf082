# The miss map's runs and snapshot, the miss proposal, the exit summary and
# the coverage JSON, also read from another thread while misses are recorded.
set(misses_dir ${CMAKE_CURRENT_LIST_DIR}/selfheal)

if(HALVANE_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
endif()

halvane_test(runtime_misses_test LABEL misses
  SOURCES ${misses_dir}/miss_runs_test.cpp ${misses_dir}/miss_proposal_test.cpp
          ${misses_dir}/coverage_report_test.cpp
  LIBS halvane_runtime halvane_translated_c halvane_empty_dispatch_tables
       nlohmann_json::nlohmann_json)
