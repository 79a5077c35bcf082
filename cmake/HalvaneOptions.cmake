# Warning, sanitizer and fuzzing flags shared by every target we compile.
add_library(halvane_flags INTERFACE)
target_compile_options(halvane_flags INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>
  $<$<AND:$<BOOL:${HALVANE_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>)

if(HALVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(HALVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HALVANE_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  # Everything is instrumented for coverage; only fuzz targets get the libFuzzer main.
  # An undefined-behaviour report is a finding: the run stops there.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Flags of translated guest code (ahead of time and self-heal): sibling calls and
# unwinding through translated frames need -O2 and -fexceptions in every build type.
set(HALVANE_TRANSLATED_C_FLAGS -std=gnu11 -O2 -fexceptions -fwrapv -fno-strict-aliasing)
