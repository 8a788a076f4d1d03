# Writes a C++ source that holds a file's bytes as an array.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_bytes.cmake
# Defines cdm::embedded::<name>[] (the bytes plus one terminating zero, so a
# text can be read as a C string too) and <name>_size (without that zero).
foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_bytes.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")

# Sixteen bytes to a line.
string(REGEX REPLACE "(................................)" "\\1\n    " hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(source_name "${INPUT}" NAME)

set(text "// Generated at build time from ${source_name}; do not edit.
#include <cstddef>
#include <cstdint>

namespace cdm::embedded {

extern const std::uint8_t ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_size;

alignas(16) const std::uint8_t ${SYMBOL}[] = {
    ${bytes}0x00};
const std::size_t ${SYMBOL}_size = ${size};

}  // namespace cdm::embedded
")

file(WRITE "${OUTPUT}" "${text}")
