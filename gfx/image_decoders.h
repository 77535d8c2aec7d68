// The picture decoders behind loadimage: each turns the whole bytes of a
// file into an image whose pixels are rgbpixel values of `format`. False
// when the data cannot be decoded (truncated, corrupt, unsupported); the
// sizes in the headers are checked against kMaxImageSide and
// kMaxImagePixels, and against the data where the format allows, before
// anything is allocated from them.
#pragma once

#include <cstdint>
#include <span>

#include "gfx/image.h"
#include "gfx/pixel_format.h"
#include "gfx/rgb_picture.h"

namespace qv::gfx {

inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 25;  // 64 MiB of 16-bit pixels
// JPEG files with more scans are refused: each scan costs a pass over the
// whole picture (libjpeg's own progression writes 10).
inline constexpr int kMaxJpegScans = 100;

// The picture sizes every decoder accepts.
constexpr bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// Windows BMP: 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE8,
// RLE4 and bit fields; bottom-up and top-down; the OS/2 core header and the
// Windows headers up to V5.
bool DecodeBmp(std::span<const std::uint8_t> data, PixelFormat format, Image& image);
// The same bitmaps in their full colours, 8 bits a channel, for a copy that
// loses nothing (the screen's formats keep 5 or 6 bits of each).
bool DecodeBmpFullColour(std::span<const std::uint8_t> data, RgbPicture& picture);
// GIF 87a/89a: the first image at its own size, interlaced or not, with its
// local colour table or else the global one.
bool DecodeGif(std::span<const std::uint8_t> data, PixelFormat format, Image& image);
// JPEG (JFIF): baseline, extended sequential and progressive; greyscale and
// colour. A file that ends early, or has more than kMaxJpegScans scans, is
// refused.
bool DecodeJpeg(std::span<const std::uint8_t> data, PixelFormat format, Image& image);

}  // namespace qv::gfx
