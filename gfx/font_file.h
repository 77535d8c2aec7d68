// The 8x16 bitmap font's file: 256 glyphs of 16 row bytes (bit 7 the
// leftmost pixel), the first 4096 bytes of a file with no header.
#pragma once

#include <cstddef>

namespace qv::gfx {

inline constexpr std::size_t kFontBytes = 4096;

}  // namespace qv::gfx
