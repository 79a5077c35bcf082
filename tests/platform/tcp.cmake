# Loopback sockets: the owner of a connection's peer found in the kernel's tables.
halvane_test(platform_loopback_tcp_test LABEL tcp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loopback_tcp_test.cpp
  LIBS halvane_platform)
