// The 8x16 bitmap font (gfx/font_file.h) drawn on the kit's screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gfx/font_file.h"
#include "gfx/kit.h"

namespace qv::gfx {

class fixedfont {
 public:
  virtual ~fixedfont() = default;
  // Writes the ink pixels of each cell in `colour`, clipped pixel by pixel;
  // the background is never touched.
  virtual void drawtext(std::int32_t x, std::int32_t y, std::string_view text, Pixel colour) const;
  virtual const std::array<std::uint8_t, kFontBytes>& glyphs() const { return glyphs_; }

 protected:
  friend fixedfont* openfont(std::string_view file_name);
  std::array<std::uint8_t, kFontBytes> glyphs_{};
};

// A new font from the first 4096 bytes of the file; a missing file stops the
// program with run-time error 2, a short one with 100.
fixedfont* openfont(std::string_view file_name);
void drawtext(const fixedfont* font, std::int32_t x, std::int32_t y, std::string_view text, Pixel colour);
void closefont(fixedfont*& font);

}  // namespace qv::gfx
