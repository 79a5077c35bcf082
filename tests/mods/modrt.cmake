# The mod runtime: plugin registration, activation and the plugin interface,
# and the start-up step that activates the mods.
halvane_test(mods_runtime_test LABEL modrt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mod_runtime_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/plugin_interface_test.cpp
  LIBS halvane_mods)

halvane_test(run_mod_step_test LABEL modrt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../runtime/run/mod_step_test.cpp
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}
  LIBS halvane_run)
