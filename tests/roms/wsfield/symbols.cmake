# Writes a header of the addresses the widescreen tests hand to their
# switches, read from the linked image (bit 0 of a Thumb function kept).
# Another program's test names its own symbols (NAMES, comma-separated) and
# the prefix of their macros (PREFIX).
#   cmake -DREADELF=... -DELF=wsfield.elf -DOUT=wsfield_symbols.h [-DNAMES=a,b -DPREFIX=P_]
#         -P symbols.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${READELF} -sW ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(wanted DrawMetatileAt ws_tile_entry gTilemapPtrs gMapHeader gMain CB2_Overworld CB2_Title
           gCoords gFieldCamera gDrawLog)
set(prefix WSFIELD_)
if(NAMES)
  string(REPLACE "," ";" wanted "${NAMES}")
  set(prefix ${PREFIX})
endif()
set(text "// Generated from the linked image.\n#pragma once\n")
foreach(name IN LISTS wanted)
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *[0-9]+: ([0-9a-f]+) +[0-9]+ [A-Z]+ +[A-Z]+ +[A-Z]+ +[A-Z0-9]+ ${name}$")
      set(found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${name} not found in ${ELF}")
  endif()
  string(APPEND text "#define ${prefix}${name} 0x${found}u\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
