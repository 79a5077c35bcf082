# The menu record and its operations, on well-formed and on corrupted records.
set(menu_dir ${CMAKE_CURRENT_LIST_DIR}/menu)

halvane_test(host_menu_test LABEL menu
  SOURCES ${menu_dir}/menu_model_test.cpp ${menu_dir}/menu_corrupt_test.cpp
  LIBS halvane_menu)
