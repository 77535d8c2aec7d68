// The 8x16 character set in place of the video card's ROM set: 256 glyphs of
// 16 row bytes, bit 7 of a row the leftmost pixel. The build embeds it from
// sample/font/rom8x16.bin (made from the same free font as the sample
// issue's font1.bin).
#pragma once

#include <array>
#include <cstdint>

namespace qv::platform {

inline constexpr int kRomGlyphHeight = 16;
using RomFont = std::array<std::uint8_t, 256 * kRomGlyphHeight>;

const RomFont& RomCharacterSet();

}  // namespace qv::platform
