# cmake -DIN=file -DOUT=file.cpp -DNS=namespace -DFN=function -P embed.cmake
# Writes a C++ source whose function returns the bytes of IN.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace ${NS} {\nnamespace {\nalignas(16) const uint8_t kBytes[${size}] = {\n${bytes}\n};\n}  // namespace\n\nstd::span<const uint8_t> ${FN}() { return {kBytes, sizeof kBytes}; }\n\n}  // namespace ${NS}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
