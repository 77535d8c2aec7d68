// The marks of a bzip2 stream, which stand at any bit offset: the 48-bit
// mark before every block and the one before the stream's combined CRC.
// Bits are counted from the highest bit of the first byte, as bzip2 writes
// them. Data inside a block may hold the same 48 bits by chance, so a mark
// found is only where a block may start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::methods {

inline constexpr std::uint64_t kBzip2BlockMark = 0x314159265359;
inline constexpr std::uint64_t kBzip2EndMark = 0x177245385090;
inline constexpr unsigned kBzip2MarkBits = 48;

struct Bzip2Mark {
  std::uint64_t bit = 0;
  bool end = false;  // the end mark, not a block's
  friend bool operator==(const Bzip2Mark&, const Bzip2Mark&) = default;
};

// Appends, in order, every mark starting in one of the first `starts` bytes
// of `bytes` whose 48 bits all lie in `bytes`, its offset plus `bit_base`.
void FindBzip2Marks(std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t bit_base,
                    std::vector<Bzip2Mark>& marks);

// The `count` bits (at most 57) from bit `bit` of `bytes`, the first one
// highest; bits past the end read as zero.
std::uint64_t ReadBitsAt(std::span<const std::uint8_t> bytes, std::uint64_t bit, unsigned count);

}  // namespace qv::methods
