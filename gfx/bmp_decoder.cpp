// Windows BMP, by our own decoder.
//
// Layout: a 14-byte file header ("BM", file size, 2 reserved words, offset
// of the pixel data), then an information header whose first 4 bytes give
// its size: 12 (OS/2 core: 16-bit width and height, planes, bit count, no
// compression, 3-byte palette entries), 40 (BITMAPINFOHEADER), 52/56 (with
// the colour masks inside), 64 (OS/2 2.x, whose compression codes 3 and 4
// mean something else), 108 (V4), 124 (V5); any other size is refused, and
// so is a plane count other than 1. Then, for bit fields with a 40-byte
// header, three (or four) 32-bit masks; then the palette of 4-byte entries
// (blue, green, red, unused). Rows are padded to 4 bytes and stored
// bottom-up unless the height is negative.
//
// One decoder fills either the kit's 16-bit pixels (each colour through
// rgbpixel) or 8-bit red, green and blue; it is a template over the two, so
// the kit's loading keeps its one pass.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "gfx/image_decoders.h"
#include "gfx/pixel_format.h"
#include "platform/little_endian.h"

namespace qv::gfx {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;
constexpr std::array<std::size_t, 6> kInfoHeaderBytes = {40, 52, 56, 64, 108, 124};

std::uint32_t U16(std::span<const std::uint8_t> d, std::size_t at) { return platform::Read16(d.data() + at); }
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) { return platform::Read32(d.data() + at); }

// One colour mask of a bit-field bitmap: its shift and width, and the
// channel widened to 8 bits.
struct Mask {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit Mask(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  int Channel(std::uint32_t value) const {
    if (max == 0) return 0;
    return static_cast<int>(std::uint64_t{(value & mask) >> shift} * 255u / max);
  }
};

struct BmpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, always positive
  bool top_down = false;
  int bits = 0;
  std::uint32_t compression = kBiRgb;
  std::size_t palette_at = 0;
  std::size_t palette_entry = 4;
  std::size_t palette_count = 0;
  std::size_t pixels_at = 0;
  std::array<std::uint32_t, 3> masks{};
};

bool ParseHeader(std::span<const std::uint8_t> d, BmpHeader& h) {
  if (d.size() < kFileHeaderBytes + 12 || d[0] != 'B' || d[1] != 'M') return false;
  h.pixels_at = U32(d, 10);
  const std::size_t info_size = U32(d, 14);
  std::uint32_t colours_used = 0;
  std::uint32_t planes = 0;
  if (info_size == kCoreHeaderBytes) {
    h.width = U16(d, 18);
    h.height = U16(d, 20);
    planes = U16(d, 22);
    h.bits = static_cast<int>(U16(d, 24));
    h.palette_entry = 3;
  } else if (std::find(kInfoHeaderBytes.begin(), kInfoHeaderBytes.end(), info_size) != kInfoHeaderBytes.end() &&
             info_size <= d.size() - kFileHeaderBytes) {
    h.width = static_cast<std::int32_t>(U32(d, 18));
    h.height = static_cast<std::int32_t>(U32(d, 22));
    planes = U16(d, 26);
    h.bits = static_cast<int>(U16(d, 28));
    h.compression = U32(d, 30);
    colours_used = U32(d, 46);
    if (info_size == 64 && h.compression > kBiRle4) return false;  // OS/2 Huffman and RLE24
  } else {
    return false;
  }
  if (planes != 1) return false;
  if (h.height < 0) {
    h.top_down = true;
    h.height = -h.height;
  }
  if (!ImageSizeAllowed(h.width, h.height)) return false;

  std::size_t after_header = kFileHeaderBytes + info_size;
  switch (h.compression) {
    case kBiRgb:
      if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
      if (h.bits == 16) h.masks = {0x7C00, 0x03E0, 0x001F};
      if (h.bits >= 24) h.masks = {0xFF0000, 0xFF00, 0xFF};
      break;
    case kBiRle8:
      if (h.bits != 8) return false;
      break;
    case kBiRle4:
      if (h.bits != 4) return false;
      break;
    case kBiBitfields:
    case kBiAlphaBitfields: {
      if (h.bits != 16 && h.bits != 32) return false;
      // The masks sit inside headers of 52 bytes or more, else right after the header.
      const std::size_t masks_at = kFileHeaderBytes + 40;
      if (info_size < 52) after_header += h.compression == kBiAlphaBitfields ? 16 : 12;
      if (masks_at + 12 > d.size()) return false;
      h.masks = {U32(d, masks_at), U32(d, masks_at + 4), U32(d, masks_at + 8)};
      break;
    }
    default:
      return false;
  }
  if (h.bits <= 8) {
    const std::size_t full = std::size_t{1} << h.bits;
    h.palette_count = colours_used == 0 ? full : std::min<std::size_t>(colours_used, full);
    h.palette_at = after_header;
    if (h.palette_at + h.palette_count * h.palette_entry > d.size()) return false;
  }
  return h.pixels_at < d.size();
}

// The kit's pixels: each colour as rgbpixel makes it in the screen's format.
struct ScreenColours {
  using Colour = std::uint16_t;
  PixelFormat format;
  Colour Of(int r, int g, int b) const { return RgbToPixel(format, r, g, b); }
};

// The full colours, 8 bits a channel.
struct FullColours {
  struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
  };
  Colour Of(int r, int g, int b) const {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  }
};

template <class Colours>
class BmpDecoder {
 public:
  using Colour = typename Colours::Colour;

  // Fills `pixels` with width * height colours, row by row from the top.
  BmpDecoder(std::span<const std::uint8_t> d, const BmpHeader& h, Colours colours, std::vector<Colour>& pixels)
      : d_(d), h_(h), colours_(colours), pixels_(pixels) {
    for (std::size_t i = 0; i < h.palette_count; ++i) {
      const std::size_t at = h.palette_at + i * h.palette_entry;
      palette_[i] = colours.Of(d[at + 2], d[at + 1], d[at]);
    }
  }

  bool Decode() {
    // Pixels an RLE bitmap skips show palette colour 0.
    pixels_.assign(static_cast<std::size_t>(h_.width * h_.height), palette_[0]);
    if (h_.compression == kBiRle8 || h_.compression == kBiRle4) return DecodeRle(h_.compression == kBiRle4);
    return DecodeRows();
  }

 private:
  // The image row of the n-th row stored in the file.
  Colour* Row(std::int64_t n) {
    const std::int64_t y = h_.top_down ? n : h_.height - 1 - n;
    return pixels_.data() + y * h_.width;
  }

  Colour Indexed(unsigned index) const { return palette_[index]; }

  bool DecodeRows() {
    const std::int64_t stride = (h_.width * h_.bits + 31) / 32 * 4;
    const std::int64_t used = (h_.width * h_.bits + 7) / 8;
    if (static_cast<std::int64_t>(h_.pixels_at) + stride * (h_.height - 1) + used > static_cast<std::int64_t>(d_.size())) {
      return false;
    }
    const Mask red(h_.masks[0]);
    const Mask green(h_.masks[1]);
    const Mask blue(h_.masks[2]);
    for (std::int64_t n = 0; n < h_.height; ++n) {
      const std::uint8_t* src = d_.data() + h_.pixels_at + n * stride;
      Colour* dst = Row(n);
      const std::int64_t w = h_.width;
      switch (h_.bits) {
        case 1:
          for (std::int64_t x = 0; x < w; ++x) dst[x] = Indexed((src[x >> 3] >> (7 - (x & 7))) & 1);
          break;
        case 4:
          for (std::int64_t x = 0; x < w; ++x) dst[x] = Indexed((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
          break;
        case 8:
          for (std::int64_t x = 0; x < w; ++x) dst[x] = Indexed(src[x]);
          break;
        case 16:
          for (std::int64_t x = 0; x < w; ++x) {
            const std::uint32_t v = platform::Read16(src + 2 * x);
            dst[x] = colours_.Of(red.Channel(v), green.Channel(v), blue.Channel(v));
          }
          break;
        case 24:
          for (std::int64_t x = 0; x < w; ++x) dst[x] = colours_.Of(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
          break;
        case 32:
          for (std::int64_t x = 0; x < w; ++x) {
            const std::uint32_t v = U32(std::span(src + 4 * x, 4), 0);
            dst[x] = colours_.Of(red.Channel(v), green.Channel(v), blue.Channel(v));
          }
          break;
      }
    }
    return true;
  }

  // RLE8 and RLE4: pairs (count, value) draw count pixels of value (RLE4:
  // its two nibbles in turn); (0, 0) ends a row, (0, 1) the bitmap, (0, 2,
  // dx, dy) moves on; (0, n >= 3) is followed by n literal pixels padded to
  // an even number of bytes. Pixels past the last row are dropped. A bitmap
  // without its end code is truncated, even when every row is complete.
  bool DecodeRle(bool four_bits) {
    std::size_t at = h_.pixels_at;
    std::int64_t x = 0;
    std::int64_t n = 0;  // stored row
    auto put = [&](unsigned index) {
      if (x < h_.width && n < h_.height) Row(n)[x] = Indexed(index);
      ++x;
    };
    while (at + 2 <= d_.size()) {
      const unsigned count = d_[at];
      const unsigned value = d_[at + 1];
      at += 2;
      if (count > 0) {
        for (unsigned i = 0; i < count; ++i) put(four_bits ? (i & 1 ? value & 15 : value >> 4) : value);
        continue;
      }
      switch (value) {
        case 0:
          x = 0;
          ++n;
          break;
        case 1:
          return true;
        case 2:
          if (at + 2 > d_.size()) return false;
          x += d_[at];
          n += d_[at + 1];
          at += 2;
          break;
        default: {
          const std::size_t bytes = four_bits ? (value + 1) / 2 : value;
          if (at + bytes > d_.size()) return false;
          for (unsigned i = 0; i < value; ++i) {
            put(four_bits ? (i & 1 ? d_[at + i / 2] & 15 : d_[at + i / 2] >> 4) : d_[at + i]);
          }
          at += (bytes + 1) & ~std::size_t{1};
          break;
        }
      }
    }
    return false;
  }

  std::span<const std::uint8_t> d_;
  const BmpHeader& h_;
  Colours colours_;
  std::vector<Colour>& pixels_;
  std::array<Colour, 256> palette_{};  // black beyond the file's entries
};

}  // namespace

bool DecodeBmp(std::span<const std::uint8_t> data, PixelFormat format, Image& image) {
  BmpHeader header;
  if (!ParseHeader(data, header)) return false;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.key = 0;
  return BmpDecoder(data, header, ScreenColours{format}, image.pixels).Decode();
}

bool DecodeBmpFullColour(std::span<const std::uint8_t> data, RgbPicture& picture) {
  BmpHeader header;
  if (!ParseHeader(data, header)) return false;
  std::vector<FullColours::Colour> pixels;
  if (!BmpDecoder(data, header, FullColours{}, pixels).Decode()) return false;
  picture.width = static_cast<int>(header.width);
  picture.height = static_cast<int>(header.height);
  picture.rgb.clear();
  picture.rgb.reserve(pixels.size() * 3);
  for (const FullColours::Colour& c : pixels) picture.rgb.insert(picture.rgb.end(), {c.r, c.g, c.b});
  return true;
}

}  // namespace qv::gfx
