set(files_dir ${CMAKE_CURRENT_LIST_DIR}/files)

halvane_test(runtime_files_test LABEL files
  SOURCES ${files_dir}/file_check_test.cpp
          ${files_dir}/chooser_test.cpp
          ${files_dir}/file_paths_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../platform/fake_dialog_program.cpp
  LIBS halvane_runtime)
# Counts allocations through the replaced allocator, so it is an executable of its own.
halvane_test(runtime_file_read_test LABEL files
  SOURCES ${files_dir}/file_read_test.cpp
  LIBS halvane_runtime halvane_alloc_counter)
