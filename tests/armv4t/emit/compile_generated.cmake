# Run with cmake -P (kept out of the fragment glob, which includes */*.cmake).
# Compiles each of FILES as C (C_FLAGS) and as C++ (gnu++17), each with -Werror.
set(include_flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags -I${dir})
endforeach()
foreach(file IN LISTS FILES)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} was not generated")
  endif()
  execute_process(COMMAND ${C_COMPILER} ${C_FLAGS} -Werror ${include_flags} -c ${file}
                          -o ${file}.test.o
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${file} does not compile as C (${C_FLAGS} -Werror):\n${err}")
  endif()
  execute_process(COMMAND ${CXX_COMPILER} -x c++ -std=gnu++17 -O2 -Werror ${include_flags}
                          -c ${file} -o ${file}.test.cxx.o
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${file} does not compile as C++ (-x c++ -std=gnu++17 -Werror):\n${err}")
  endif()
endforeach()
