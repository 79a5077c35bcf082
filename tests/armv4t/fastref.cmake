# The forced interpreter's fast path against its plain one: the handlers
# chosen at decode time, the slice's code window and kept decodes, and code
# rewritten in RAM.
halvane_test(armv4t_interp_handlers_test LABEL fastref
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interpreter/interp_handlers_test.cpp
  LIBS halvane_armv4t)

halvane_test(armv4t_force_fast_test LABEL fastref
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge/force_fast_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bridge/fixtures.c
  LIBS halvane_guest_runner halvane_translated_c
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/bridge ${CMAKE_CURRENT_LIST_DIR}/../runtime/dispatch
  PROGRAMS bench cpu_conformance irq dma
  TIMEOUT 300)
