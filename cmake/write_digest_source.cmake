# cmake -DINPUT=<file> -DOUTPUT=<source> -DNAMESPACE=<ns> -DFUNCTION=<name> -P write_digest_source.cmake
# Writes a C++ source whose <ns>::<name>() answers the file's SHA-1 in
# lower-case hex.
file(SHA1 ${INPUT} digest)
set(text "// Generated from ${INPUT}.\nnamespace ${NAMESPACE} {\nconst char* ${FUNCTION}() {\n    return \"${digest}\";\n}\n} // namespace ${NAMESPACE}\n")
file(WRITE ${OUTPUT} "${text}")
