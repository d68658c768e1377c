# cmake -DINPUT=FILE -DOUTPUT=OUT.cpp -DNAME=FUNCTION -P embed_file.cmake
# Writes OUT.cpp defining `std::string_view tavro::shell::FUNCTION()`, FILE's bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}.\n#include <string_view>\n"
  "namespace tavro::shell {\nnamespace { const unsigned char kBytes[] = {${bytes}}; }\n"
  "std::string_view ${NAME}() { return {reinterpret_cast<const char*>(kBytes), ${size}}; }\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
