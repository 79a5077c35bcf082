# cmake -DOUTPUT=<header> -DNAMES=<a;b> -DINPUTS=<a.txt;b.txt> -P EmbedText.cmake
# Writes one `inline constexpr const char kEmbedded_<name>[]` per input, holding
# the file's text as a raw string literal.
set(text "// Generated from the files named below; edit those instead.\n#pragma once\n")
foreach(name input IN ZIP_LISTS NAMES INPUTS)
  file(READ ${input} body)
  if(body MATCHES "\\)embed\"")
    message(FATAL_ERROR "${input} holds the raw-string delimiter )embed\"")
  endif()
  string(APPEND text "\n// ${input}\ninline constexpr const char kEmbedded_${name}[] = R\"embed(${body})embed\";\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
