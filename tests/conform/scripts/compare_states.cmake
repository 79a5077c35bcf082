# Runs a mode-conformance executable with the fast forms of translated code on
# and then off (HALVANE_FAST_BLOCKS, or the switch VAR names), each writing the
# savestates its compared runs leave into a folder of its own, and fails
# unless both folders hold the same files with the same bytes. The cartridge
# clock runs from a fixed time (its state holds the time of day).
#   cmake -DEXE=<exe> -DDIR=<scratch folder> [-DVAR=<switch>] -P compare_states.cmake
foreach(var EXE DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compare_states.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED VAR)
  set(VAR HALVANE_FAST_BLOCKS)
endif()
file(REMOVE_RECURSE ${DIR})
foreach(form on off)
  if(form STREQUAL "on")
    set(value 1)
  else()
    set(value 0)
  endif()
  file(MAKE_DIRECTORY ${DIR}/${form})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env HALVANE_STRICT_STATIC=1 ${VAR}=${value}
            TOVISH_RTC_EPOCH=1700000000
            HALVANE_CONFORM_STATE_OUT=${DIR}/${form} ${EXE} --gtest_filter=Bios/Modes.*
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} with ${VAR} ${form} failed (${rc}):\n${out}")
  endif()
endforeach()
file(GLOB on_states RELATIVE ${DIR}/on ${DIR}/on/*.state)
file(GLOB off_states RELATIVE ${DIR}/off ${DIR}/off/*.state)
list(SORT on_states)
list(SORT off_states)
if(NOT on_states)
  message(FATAL_ERROR "no savestates written by ${EXE}")
endif()
if(NOT on_states STREQUAL off_states)
  message(FATAL_ERROR "${VAR} on wrote [${on_states}], off wrote [${off_states}]")
endif()
set(differ "")
foreach(state ${on_states})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/on/${state} ${DIR}/off/${state}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND differ ${state})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "savestates differ with ${VAR} on and off: ${differ} (kept in ${DIR})")
endif()
list(LENGTH on_states count)
message(STATUS "${count} savestates equal with ${VAR} on and off")
file(REMOVE_RECURSE ${DIR})
