# The mod conflict resolver, the required-asset request and applying the selection.
halvane_test(mods_apply_test LABEL modapply
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mod_asset_request_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mod_resolver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mod_apply_test.cpp
  LIBS halvane_mods)
