# Builds the BIOS twice from scratch and compares both images with each other
# and with the one the build made (REFERENCE).
file(REMOVE_RECURSE ${WORK})
foreach(n IN ITEMS first second)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${SRC} -DOUT=${WORK}/${n} -DAS=${AS} -DLD=${LD}
                          -DOBJCOPY=${OBJCOPY} -DREADELF=${READELF} -P ${SRC}/build_image.cmake
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clean build '${n}' of the BIOS failed")
  endif()
endforeach()
foreach(pair IN ITEMS "${WORK}/first/gba_bios.bin;${WORK}/second/gba_bios.bin"
                      "${WORK}/first/gba_bios.bin;${REFERENCE}")
  list(GET pair 0 a)
  list(GET pair 1 b)
  file(SHA1 ${a} sa)
  file(SHA1 ${b} sb)
  if(NOT sa STREQUAL sb)
    message(FATAL_ERROR "BIOS images differ: expected ${a} (sha1 ${sa}) to equal ${b} (sha1 ${sb})")
  endif()
  message(STATUS "same bytes (sha1 ${sa}): ${a} and ${b}")
endforeach()
file(REMOVE_RECURSE ${WORK})
