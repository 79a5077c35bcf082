# halvane_add_translated_executable(<name> [ROM <gba> CONFIG <toml> [SPLIT <n>]]
#                                   [BIOS <bin> BIOS_CONFIG <toml> [BIOS_SPLIT <n>]]
#                                   SOURCES <files>... [LIBRARIES <targets>...]
#                                   [DEPENDS <targets>...] [LEAVE_OUT_ALTERNATE])
# Runs halvanec on the ROM and/or the BIOS into the build tree, compiles the
# generated C with the translated-code flags and links it into <name> as
# object files: an archive would drop the constructors that register the
# symbol tables, and its tables must win over the empty ones. DEPENDS names
# the targets that build the images. The generated headers (game_functions.h,
# bios_functions.h) are on the executable's include path. LEAVE_OUT_ALTERNATE
# (tests) translates every second ROM function only, the BIOS whole.
function(halvane_add_translated_executable name)
  cmake_parse_arguments(ARG "LEAVE_OUT_ALTERNATE" "ROM;CONFIG;SPLIT;BIOS;BIOS_CONFIG;BIOS_SPLIT"
                        "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
  if(NOT ARG_ROM AND NOT ARG_BIOS)
    message(FATAL_ERROR "halvane_add_translated_executable(${name}) needs ROM or BIOS")
  endif()
  set(generated)
  set(headers)
  set(dirs)
  foreach(kind game bios)
    if(kind STREQUAL "game")
      set(image ${ARG_ROM})
      set(config ${ARG_CONFIG})
      set(split ${ARG_SPLIT})
      set(flag --rom)
      set(extra)
      if(ARG_LEAVE_OUT_ALTERNATE)
        set(extra --leave-out-alternate)
      endif()
    else()
      set(image ${ARG_BIOS})
      set(config ${ARG_BIOS_CONFIG})
      set(split ${ARG_BIOS_SPLIT})
      set(flag --bios)
      set(extra)
    endif()
    if(NOT image)
      continue()
    endif()
    if(NOT config)
      message(FATAL_ERROR "halvane_add_translated_executable(${name}): ${flag} needs its config")
    endif()
    if(NOT split)
      set(split 1)
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.translated/${kind})
    set(files)
    math(EXPR last "${split} - 1")
    foreach(i RANGE ${last})
      string(LENGTH "${i}" len)
      if(len EQUAL 1)
        set(i 00${i})
      elseif(len EQUAL 2)
        set(i 0${i})
      endif()
      list(APPEND files ${dir}/${kind}_functions_${i}.c)
    endforeach()
    list(APPEND files ${dir}/${kind}_tables.c)
    add_custom_command(OUTPUT ${files} ${dir}/${kind}_functions.h
      COMMAND halvanec ${flag} ${image} --config ${config} --out ${dir} --split ${split} ${extra}
      DEPENDS halvanec ${image} ${config} ${ARG_DEPENDS}
      COMMENT "halvanec: translating ${image}" VERBATIM)
    list(APPEND generated ${files})
    list(APPEND headers ${dir}/${kind}_functions.h)
    list(APPEND dirs ${dir})
  endforeach()

  add_library(${name}_translated OBJECT ${generated})
  target_link_libraries(${name}_translated PRIVATE halvane_translated_c)
  target_include_directories(${name}_translated PRIVATE ${dirs})
  # Generated code is exempt from the warning flags.
  target_compile_options(${name}_translated PRIVATE -w)

  add_executable(${name} ${ARG_SOURCES} ${headers} $<TARGET_OBJECTS:${name}_translated>)
  target_include_directories(${name} PRIVATE ${dirs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} halvane_runtime halvane_flags)
endfunction()
