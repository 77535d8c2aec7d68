// The two pixel formats of the screen and their conversions to and from
// 8-bit red, green and blue. 5:5:5 keeps red in bits 14-10, green in 9-5 and
// blue in 4-0 (bit 15 unused); 5:6:5 keeps red in 15-11, green in 10-5 and
// blue in 4-0. Widening replicates the top bits into the low ones, so 31
// becomes 255 and 63 becomes 255 exactly.
#pragma once

#include <cstdint>
#include <span>

namespace qv::gfx {

enum class PixelFormat { kRgb555, kRgb565 };

// rgbpixel's formulas: the top 5 (or 6 for 5:6:5 green) bits of each channel.
constexpr std::uint16_t RgbToPixel(PixelFormat format, int r, int g, int b) {
  if (format == PixelFormat::kRgb555) {
    return static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
  }
  return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

constexpr std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
constexpr std::uint8_t Widen6(unsigned v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// The inverse of RgbToPixel up to the dropped low bits; bit 15 of a 5:5:5
// pixel is ignored.
constexpr void PixelToRgb(PixelFormat format, std::uint16_t pixel, std::uint8_t& r, std::uint8_t& g,
                          std::uint8_t& b) {
  if (format == PixelFormat::kRgb555) {
    r = Widen5((pixel >> 10) & 31u);
    g = Widen5((pixel >> 5) & 31u);
  } else {
    r = Widen5((pixel >> 11) & 31u);
    g = Widen6((pixel >> 5) & 63u);
  }
  b = Widen5(pixel & 31u);
}

// The framebuffer as 32-bit 0x00RRGGBB pixels (what a window shows), by a
// table of all 65536 values; `out` must be as long as `in`.
void ToXrgb8888(PixelFormat format, std::span<const std::uint16_t> in, std::span<std::uint32_t> out);

}  // namespace qv::gfx
