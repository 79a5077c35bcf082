# Run with cmake -P (kept out of the fragment glob, which includes */*.cmake).
# Writes the golden texts with GENERATOR into OUT and compiles OUT as C (C_FLAGS)
# and as C++ (gnu++17), each with -Werror.
execute_process(COMMAND ${GENERATOR} ${OUT} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "golden generator failed: ${rc}")
endif()
execute_process(COMMAND ${C_COMPILER} ${C_FLAGS} -Werror -I${INCLUDE} -c ${OUT} -o ${OUT}.o
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "goldens do not compile as C (${C_COMPILER} ${C_FLAGS} -Werror):\n${err}")
endif()
execute_process(COMMAND ${CXX_COMPILER} -x c++ -std=gnu++17 -O2 -Werror -I${INCLUDE} -c ${OUT}
                        -o ${OUT}.cxx.o
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "goldens do not compile as C++ (${CXX_COMPILER} -x c++ -std=gnu++17 -Werror):\n${err}")
endif()
