// Reduce (methods 2 to 5): hand-made streams that pin the format's rules,
// round trips through the tests' encoder for every factor, and damage.
#include <gtest/gtest.h>

#include "methods/member_decoder.h"
#include "tests/methods/archive_entries.h"
#include "tests/methods/reduce_encoder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/zip_builder.h"

namespace qv::test {
namespace {

using methods::DecodeStatus;

Decoded DecodeReduced(unsigned factor, const Bytes& packed, const Bytes& data, bool size_known = true) {
  ZipBuilder zip;
  zip.AddPacked("r", static_cast<std::uint16_t>(1 + factor), packed, data);
  const Bytes archive = zip.Build();
  auto entries = ReadEntries(archive);
  if (!size_known) entries[0].coding.uncompressed_size = methods::kSizeUnknown;
  return Decode(archive, entries[0]);
}

// Empty follower sets (256 six-bit zero counts) and then `bytes` as 8-bit
// literals: the expansion layer alone.
Bytes LiteralLayer(const Bytes& bytes) {
  BitWriter w;
  for (int j = 0; j < 256; ++j) w.Put(0, 6);
  for (std::uint8_t b : bytes) w.Put(b, 8);
  return w.bytes();
}

TEST(Reduce, ExpansionRules) {
  struct Case {
    const char* what;
    unsigned factor;
    Bytes layer;
    Bytes expected;
  };
  const Case cases[] = {
      // DLE 0 is a literal 144.
      {"literal DLE", 1, {'x', 144, 0, 'y'}, {'x', 144, 'y'}},
      // Factor 1: V = 0x02 is length 2 + 3 = 5, distance byte 1 is 2 back.
      {"overlapping match", 1, {'A', 'B', 144, 0x02, 1}, {'A', 'B', 'A', 'B', 'A', 'B', 'A'}},
      // V's high bit (factor 1) adds 256 to the distance: 256 + 16 + 1 =
      // 273 back, before the start, reads zeros.
      {"before the start", 1, {'A', 144, 0x80, 16}, {'A', 0, 0, 0}},
      // Factor 4: a length field of 15 takes one more byte: 15 + 2 + 3 = 20.
      {"long length", 4, {'a', 'b', 'c', 144, 0x0F, 2, 2}, ToBytes("abc" "abcabcabcabcabcabcab")},
      // Factor 4: V = 0x31 is distance high bits 3 (3 * 256 + 0 + 1 = 769)
      // and length 1 + 3.
      {"far distance", 4, {'q', 144, 0x31, 0}, {'q', 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = DecodeReduced(c.factor, LiteralLayer(c.layer), c.expected);
    ASSERT_TRUE(d.result.ok()) << d.result.detail;
    EXPECT_EQ(d.data, c.expected);
  }
}

TEST(Reduce, FollowerSetsChooseTheNextByte) {
  // Byte 0's set is {'h', 'i', 'j'} (3 followers: 2-bit indexes), 'h''s is
  // {'i'} (1 follower: still a 1-bit index); every other set is empty.
  BitWriter w;
  for (int j = 255; j >= 0; --j) {
    if (j == 0) {
      w.Put(3, 6);
      for (char c : {'h', 'i', 'j'}) w.Put(static_cast<std::uint8_t>(c), 8);
    } else if (j == 'h') {
      w.Put(1, 6);
      w.Put('i', 8);
    } else {
      w.Put(0, 6);
    }
  }
  w.Put(0, 1);   // after 0: index ...
  w.Put(0, 2);   // ... 0, 'h'
  w.Put(0, 1);   // after 'h': index ...
  w.Put(0, 1);   // ... 0, 'i'
  w.Put('!', 8); // after 'i' (empty set): a plain literal
  const Decoded ok = DecodeReduced(2, w.bytes(), ToBytes("hi!"));
  ASSERT_TRUE(ok.result.ok()) << ok.result.detail;
  EXPECT_EQ(ok.data, ToBytes("hi!"));

  // Index 3 in a set of three.
  BitWriter bad;
  for (int j = 255; j >= 1; --j) bad.Put(0, 6);
  bad.Put(3, 6);
  for (char c : {'h', 'i', 'j'}) bad.Put(static_cast<std::uint8_t>(c), 8);
  bad.Put(0, 1);
  bad.Put(3, 2);
  EXPECT_EQ(DecodeReduced(2, bad.bytes(), ToBytes("h")).result.detail, "a reduce follower index beyond its set");
}

std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Reduce factor test, line " + std::to_string(i % 37) + ".\r\n";
  Bytes dle_heavy, noise, zeros(70000, 0);
  std::uint32_t x = 99;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1664525u + 1013904223u;
    noise.push_back(static_cast<std::uint8_t>(x >> 24));
    dle_heavy.push_back(static_cast<std::uint8_t>(i % 5 == 0 ? 144 : (x >> 24) % 4 + 143));
  }
  return {{"text", ToBytes(text)}, {"dle heavy", dle_heavy}, {"noise", noise}, {"zeros", zeros}, {"one byte", {144}}};
}

TEST(Reduce, RoundTripsEveryFactor) {
  for (const auto& [name, data] : Inputs()) {
    for (unsigned factor = 1; factor <= 4; ++factor) {
      for (unsigned followers : {0u, 1u, 32u, 63u}) {
        SCOPED_TRACE(name + " factor " + std::to_string(factor) + " followers " + std::to_string(followers));
        const Bytes packed = ReduceEncode(data, factor, followers);
        const Decoded d = DecodeReduced(factor, packed, data);
        ASSERT_TRUE(d.result.ok()) << d.result.detail;
        EXPECT_EQ(d.data, data);
        if (name == "zeros" && followers > 0) {
          EXPECT_LT(packed.size(), data.size() / 20);
        }
      }
    }
  }
}

TEST(Reduce, DamageAndUnknownSize) {
  const Bytes data = Inputs()[0].second;
  const Bytes packed = ReduceEncode(data, 2);
  const Decoded cut = DecodeReduced(2, Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2)), data);
  EXPECT_EQ(cut.result.status, DecodeStatus::kDamaged);
  EXPECT_EQ(cut.result.detail, "the reduce data ends early");
  EXPECT_EQ(DecodeReduced(2, packed, data, false).result.status, DecodeStatus::kUnsupportedMethod);
}

}  // namespace
}  // namespace qv::test
