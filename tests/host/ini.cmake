set(ini_dir ${CMAKE_CURRENT_LIST_DIR}/ini)

halvane_test(host_ini_test LABEL ini
  SOURCES ${ini_dir}/ini_reader_test.cpp
          ${ini_dir}/settings_ini_test.cpp
          ${ini_dir}/touch_ini_test.cpp
          ${ini_dir}/ini_failure_test.cpp
          ${ini_dir}/key_names_test.cpp
          ${ini_dir}/ini_test_files.cpp
  LIBS halvane_host)
halvane_fuzz_target(ini_files SOURCES ${ini_dir}/ini_fuzz.cpp LIBS halvane_host)
