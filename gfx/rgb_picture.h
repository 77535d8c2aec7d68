// A picture in 8-bit red, green and blue: what PNG files hold and what a
// window shows, and the full colours of a picture file.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::gfx {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
};

}  // namespace qv::gfx
