// The magazine's 8x16 bitmap font (font1.bin) as a TrueType font for web
// pages and e-books: every ink pixel a square of the outline (runs of a row
// joined, equal runs of rows below joined into one rectangle, the left side
// bearing where the ink begins, so that no renderer moves it), each code
// page 437 byte mapped from the Unicode character it shows (platform/cp437.h:
// 0x93 ő, 0x96 ű, 0x01 ☺ ...). The em is the cell's 16 rows, so at a font
// size of 16 px every pixel of the font falls on a pixel of the screen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "gfx/font_file.h"

namespace qv::tools {

// A complete TrueType file (glyf outlines, cmap format 4) named `family`.
std::vector<std::uint8_t> BuildPixelFont(std::span<const std::uint8_t, gfx::kFontBytes> glyphs,
                                         std::string_view family);

}  // namespace qv::tools
