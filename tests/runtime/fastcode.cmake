# The inline work-RAM path of translated code against the bus functions.
set(fastcode_abi_dir ${CMAKE_CURRENT_LIST_DIR}/abi)
halvane_test(runtime_ram_view_test LABEL fastcode
  SOURCES ${fastcode_abi_dir}/ram_view_test.cpp
  LIBS halvane_runtime halvane_translated_c)
