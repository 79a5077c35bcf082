# The TCP debug server: argument readers and reply pieces, the command table
# over a real bus and picture chip, and the server itself on a free port.
if(HALVANE_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
endif()
halvane_test(remote_tcp_test LABEL tcp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcp_request_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tcp_dispatch_test.cpp
  LIBS halvane_remote nlohmann_json::nlohmann_json)
halvane_test(remote_tcp_server_test LABEL tcp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcp_server_test.cpp
  LIBS halvane_remote)

halvane_fuzz_target(tcp_dispatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcp_dispatch_fuzz.cpp
  LIBS halvane_remote)
