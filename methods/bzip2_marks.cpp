// The marks found a byte at a time: two table lookups say at which of the
// eight bit offsets in a byte either mark could start (the second and third
// bytes of a mark are whole bytes at every offset), and a 64-bit compare
// settles each of the few that remain.
#include "methods/bzip2_marks.h"

#include <array>

namespace qv::methods {
namespace {

constexpr std::uint64_t kMarkMask = (std::uint64_t{1} << kBzip2MarkBits) - 1;
constexpr std::uint64_t kMarks[2] = {kBzip2BlockMark, kBzip2EndMark};

// Bit 8m + s of an entry: mark m starting s bits into the byte before has
// this byte as its whole byte `k` (1 or 2).
using OffsetTable = std::array<std::uint16_t, 256>;
constexpr OffsetTable MakeTable(unsigned k) {
  OffsetTable t{};
  for (unsigned m = 0; m < 2; ++m)
    for (unsigned s = 0; s < 8; ++s) {
      const std::uint64_t placed = kMarks[m] << (16 - s);  // in a 64-bit word read from the mark's first byte
      t[(placed >> (56 - 8 * k)) & 0xFF] |= static_cast<std::uint16_t>(1u << (8 * m + s));
    }
  return t;
}
constexpr OffsetTable kSecondByte = MakeTable(1);
constexpr OffsetTable kThirdByte = MakeTable(2);

std::uint64_t LoadBig64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::uint64_t ReadBitsAt(std::span<const std::uint8_t> bytes, std::uint64_t bit, unsigned count) {
  if (count == 0) return 0;
  std::uint64_t window = 0;
  const std::uint64_t first = bit / 8;
  for (std::uint64_t i = 0; i < 8; ++i) window = (window << 8) | (first + i < bytes.size() ? bytes[first + i] : 0);
  return (window >> (64 - bit % 8 - count)) & ((std::uint64_t{1} << count) - 1);
}

void FindBzip2Marks(std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t bit_base,
                    std::vector<Bzip2Mark>& marks) {
  for (std::size_t i = 0; i < starts && i + 2 < bytes.size(); ++i) {
    unsigned candidates = kSecondByte[bytes[i + 1]] & kThirdByte[bytes[i + 2]];
    if (candidates == 0) continue;
    const bool whole_word = i + 8 <= bytes.size();
    const std::uint64_t word = whole_word ? LoadBig64(bytes.data() + i) : 0;
    // Block marks first: at one start at most one of the two matches.
    for (unsigned s = 0; s < 8; ++s) {
      for (unsigned m = 0; m < 2; ++m) {
        if ((candidates & (1u << (8 * m + s))) == 0) continue;
        std::uint64_t value = 0;
        if (whole_word) {
          value = (word >> (16 - s)) & kMarkMask;
        } else if (8 * i + s + kBzip2MarkBits <= 8 * bytes.size()) {
          value = ReadBitsAt(bytes, 8 * i + s, kBzip2MarkBits);
        } else {
          continue;
        }
        if (value == kMarks[m]) marks.push_back({bit_base + 8 * i + s, m == 1});
      }
    }
  }
}

}  // namespace qv::methods
