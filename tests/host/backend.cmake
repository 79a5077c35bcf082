# The window backend on the recording table, its fragment programs checked by
# the reference compiler, and read-backs of the programs on a real window in a
# virtual X server.
set(backend_dir ${CMAKE_CURRENT_LIST_DIR}/backend)
halvane_test(window_backend_test LABEL backend
  SOURCES ${backend_dir}/window_backend_test.cpp
  LIBS halvane_fake_raylib halvane_host halvane_test_support)
halvane_test(fx_program_window_test LABEL backend NO_DISCOVER
  SOURCES ${backend_dir}/fx_program_window_test.cpp
  LIBS halvane_host halvane_gl_driver_pin PkgConfig::HOSTLIB_DEPS)
halvane_test_window(fx_programs LABEL backend EXE fx_program_window_test
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/hostlib/lsan.supp")

if(HALVANE_TESTS)
  find_program(HALVANE_GLSLANG glslangValidator)
  if(NOT HALVANE_GLSLANG)
    message(WARNING "glslangValidator not found: shader checks not added "
                    "(tools/install-deps.sh installs glslang-tools)")
  else()
    foreach(file IN LISTS HALVANE_FX_SHADER_FILES)
      get_filename_component(name ${file} NAME_WE)
      add_test(NAME backend.glslang_${name} COMMAND ${HALVANE_GLSLANG} ${file})
      set_tests_properties(backend.glslang_${name} PROPERTIES LABELS backend)
    endforeach()
  endif()
endif()
