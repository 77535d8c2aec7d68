# Writes a C++ source that holds the bytes of INPUT as the 4096-byte
# character set returned by RomCharacterSet(). Run with cmake -P:
#   cmake -DINPUT=font.bin -DOUTPUT=rom_font.cpp -P embed_rom_font.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(NOT hex_length EQUAL 8192)
  message(FATAL_ERROR "${INPUT}: a character set is 4096 bytes")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
"// Generated from ${INPUT} by platform/embed_rom_font.cmake.\n"
"#include \"platform/rom_font.h\"\n\n"
"namespace qv::platform {\n\n"
"const RomFont& RomCharacterSet() {\n"
"  static const RomFont kRomSet = {\n${bytes}};\n"
"  return kRomSet;\n"
"}\n\n"
"}  // namespace qv::platform\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
