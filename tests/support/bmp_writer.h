// A small BMP writer for the decoder's fixtures: every bit count, the core,
// Windows 3 and V4/V5 headers, bit fields, RLE8 and RLE4, either row order.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::test {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct BmpSpec {
  int bits = 24;
  enum class Coding { kRgb, kRle8, kRle4, kBitfields } coding = Coding::kRgb;
  int header_bytes = 40;  // 12, 40, 108 or 124
  bool top_down = false;
  std::uint32_t masks[3] = {0, 0, 0};  // bit fields: red, green, blue
};

// A picture as palette indices (bits <= 8) or as colours (16, 24, 32 bits).
struct BmpPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> indices;  // row by row, top row first
  std::vector<Rgb> colours;
};

class ByteWriter {
 public:
  void U8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8(v >> 8 & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Put32At(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::vector<std::uint8_t> bytes;
};

// RLE of one row: runs of equal indices as (count, value) pairs, stretches
// of three or more differing ones as absolute runs, then end of line.
inline void RleRow(ByteWriter& w, const std::uint8_t* row, int width, bool four_bits) {
  int x = 0;
  while (x < width) {
    int run = 1;
    // RLE4 runs alternate two nibbles; we only code runs of one index.
    while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
    if (run >= 2 || width - x < 3) {
      w.U8(static_cast<unsigned>(run));
      w.U8(four_bits ? (row[x] << 4 | row[x]) : row[x]);
      x += run;
      continue;
    }
    int literal = 1;
    while (x + literal < width && literal < 255 &&
           !(x + literal + 1 < width && row[x + literal] == row[x + literal + 1])) {
      ++literal;
    }
    if (literal < 3) literal = std::min(3, width - x);
    w.U8(0);
    w.U8(static_cast<unsigned>(literal));
    std::size_t bytes = 0;
    for (int i = 0; i < literal; i += four_bits ? 2 : 1) {
      const unsigned hi = row[x + i];
      const unsigned lo = four_bits && i + 1 < literal ? row[x + i + 1] : 0;
      w.U8(four_bits ? (hi << 4 | lo) : hi);
      ++bytes;
    }
    if (bytes & 1) w.U8(0);
    x += literal;
  }
  w.U8(0);
  w.U8(0);
}

inline std::vector<std::uint8_t> WriteBmp(const BmpPicture& p, const BmpSpec& s) {
  ByteWriter w;
  const bool indexed = s.bits <= 8;
  const bool core = s.header_bytes == 12;
  const bool fields = s.coding == BmpSpec::Coding::kBitfields;
  // File header; size and pixel offset are filled in at the end.
  w.U8('B');
  w.U8('M');
  w.U32(0);
  w.U32(0);
  w.U32(0);
  // Information header.
  w.U32(static_cast<std::uint32_t>(s.header_bytes));
  if (core) {
    w.U16(static_cast<unsigned>(p.width));
    w.U16(static_cast<unsigned>(p.height));
    w.U16(1);
    w.U16(static_cast<unsigned>(s.bits));
  } else {
    w.U32(static_cast<std::uint32_t>(p.width));
    w.U32(static_cast<std::uint32_t>(s.top_down ? -p.height : p.height));
    w.U16(1);
    w.U16(static_cast<unsigned>(s.bits));
    const std::uint32_t compression[] = {0, 1, 2, 3};
    w.U32(compression[static_cast<int>(s.coding)]);
    w.U32(0);                                                         // image size (may be 0)
    w.U32(2835);                                                      // 72 dpi
    w.U32(2835);
    w.U32(indexed ? static_cast<std::uint32_t>(p.palette.size()) : 0);  // colours used
    w.U32(0);                                                         // colours important
    if (s.header_bytes > 40) {
      for (std::uint32_t m : s.masks) w.U32(fields ? m : 0);
      while (w.bytes.size() < 14u + s.header_bytes) w.U8(0);  // alpha mask, colour space, ...
    } else if (fields) {
      for (std::uint32_t m : s.masks) w.U32(m);
    }
  }
  for (const Rgb& c : p.palette) {
    if (!indexed) break;
    w.U8(c.b);
    w.U8(c.g);
    w.U8(c.r);
    if (!core) w.U8(0);
  }
  const std::size_t pixels_at = w.bytes.size();
  for (int n = 0; n < p.height; ++n) {
    const int y = s.top_down ? n : p.height - 1 - n;
    // Palette pictures only: a true-colour picture has no indices.
    const std::uint8_t* row = p.indices.empty() ? nullptr : p.indices.data() + static_cast<std::size_t>(y) * p.width;
    if (s.coding == BmpSpec::Coding::kRle8 || s.coding == BmpSpec::Coding::kRle4) {
      RleRow(w, row, p.width, s.coding == BmpSpec::Coding::kRle4);
      continue;
    }
    const std::size_t start = w.bytes.size();
    unsigned acc = 0;
    int acc_bits = 0;
    for (int x = 0; x < p.width; ++x) {
      if (indexed) {
        acc = acc << s.bits | row[x];
        acc_bits += s.bits;
        if (acc_bits == 8) {
          w.U8(acc);
          acc = 0;
          acc_bits = 0;
        }
        continue;
      }
      const Rgb c = p.colours[static_cast<std::size_t>(y) * p.width + x];
      if (s.bits == 24) {
        w.U8(c.b);
        w.U8(c.g);
        w.U8(c.r);
        continue;
      }
      // 16 and 32 bits: each channel scaled into its mask (5:5:5 or 8:8:8 without fields).
      std::uint32_t masks[3] = {s.masks[0], s.masks[1], s.masks[2]};
      if (!fields) {
        masks[0] = s.bits == 16 ? 0x7C00 : 0xFF0000;
        masks[1] = s.bits == 16 ? 0x03E0 : 0xFF00;
        masks[2] = s.bits == 16 ? 0x001F : 0xFF;
      }
      std::uint32_t v = 0;
      const std::uint8_t channels[3] = {c.r, c.g, c.b};
      for (int i = 0; i < 3; ++i) {
        int shift = 0;
        while (!(masks[i] >> shift & 1)) ++shift;
        const std::uint32_t max = masks[i] >> shift;
        v |= (channels[i] * max / 255) << shift;
      }
      if (s.bits == 16) {
        w.U16(v);
      } else {
        w.U32(v);
      }
    }
    if (acc_bits > 0) w.U8(acc << (8 - acc_bits));
    while ((w.bytes.size() - start) % 4 != 0) w.U8(0);
  }
  if (s.coding == BmpSpec::Coding::kRle8 || s.coding == BmpSpec::Coding::kRle4) {
    w.U8(0);
    w.U8(1);
  }
  w.Put32At(2, static_cast<std::uint32_t>(w.bytes.size()));
  w.Put32At(10, static_cast<std::uint32_t>(pixels_at));
  return w.bytes;
}

}  // namespace qv::test
