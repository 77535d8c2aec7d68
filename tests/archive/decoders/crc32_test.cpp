// CRC-32: every way gives the standard values, for every length and
// alignment around the foldings' 16- to 256-byte steps and in pieces.
#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "decoder_harness.h"

namespace qv::archive {
namespace {

using test::Bytes;

// Bit by bit from the polynomial: the definition itself.
std::uint32_t BitwiseCrc(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  while (n-- > 0) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}

TEST(Crc32, CheckValueOfTheStandard) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
  EXPECT_EQ(~Crc32UpdateTables(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0x12345678u, digits, 0), 0x12345678u);
}

TEST(Crc32, EveryWayAgreesAtEveryLengthAndAlignment) {
  const Bytes data = test::SampleBinary(4096 + 64, 7);
  const bool folding = Crc32FoldingAvailable();
  const bool wide = Crc32WideFoldingAvailable();
  const bool widest = Crc32Folding512Available();
  for (std::size_t offset = 0; offset < 32; ++offset) {
    for (std::size_t n = 0; n <= 1100; ++n) {
      const std::uint8_t* p = data.data() + offset;
      const std::uint32_t start = 0xFFFFFFFFu ^ static_cast<std::uint32_t>(n * 2654435761u);
      const std::uint32_t expected = BitwiseCrc(start, p, n);
      ASSERT_EQ(Crc32UpdateTables(start, p, n), expected) << "offset " << offset << " length " << n;
      ASSERT_EQ(Crc32Update(start, p, n), expected) << "offset " << offset << " length " << n;
      if (folding) {
        ASSERT_EQ(Crc32UpdateFolding(start, p, n), expected) << "offset " << offset << " length " << n;
      }
      if (wide) {
        ASSERT_EQ(Crc32UpdateWideFolding(start, p, n), expected) << "offset " << offset << " length " << n;
      }
      if (widest) {
        ASSERT_EQ(Crc32UpdateFolding512(start, p, n), expected) << "offset " << offset << " length " << n;
      }
    }
  }
}

TEST(Crc32, LargeBufferInPiecesEqualsZlib) {
  const Bytes data = test::SampleText(1 << 20, 3);
  const std::uint32_t expected = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, data.data(), data.size()), expected);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 40000 + 1)
    crc = Crc32Update(crc, data.data() + at, std::min(piece, data.size() - at));
  EXPECT_EQ(~crc, expected);
}

}  // namespace
}  // namespace qv::archive
