# Writes a C++ header holding a file's bytes, uncompressed, as `kPage` / `kPageSize`.
# cmake -DIN=<file> -DOUT=<header> -P embed_page.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]+,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n#pragma once\n#include <cstddef>\n"
  "inline constexpr unsigned char kPage[] = {\n${bytes}0x00\n};\n"
  "inline constexpr std::size_t kPageSize = ${size};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
