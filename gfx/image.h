// A picture as the kit holds it: pixels of the screen's format, row by row,
// with the colour keyed drawing leaves out.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::gfx {

// A pixel value of the current mode (15-bit 5:5:5 or 16-bit 5:6:5 in the
// low 16 bits).
using Pixel = std::uint32_t;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> pixels;  // row by row, width * height
  Pixel key = 0;                      // the colour keyed drawing leaves out
};

}  // namespace qv::gfx
