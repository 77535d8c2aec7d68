// Our shrink and implode encoders, decoded by two independent readers: our
// archive reader and Info-ZIP unzip (skipped when absent). Also the code
// lengths and tree descriptions the implode encoder builds on, against the
// format's own worked example.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/support/sample_data.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"
#include "qvtool/pack/code_lengths.h"
#include "qvtool/pack/implode_encoder.h"
#include "qvtool/pack/shrink_encoder.h"
#include "qvtool/pack/zip_writer.h"
#include "qvtool/pack/zlib_codec.h"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Text(std::size_t size) { return test::SampleText(size, 7); }
Bytes Binary(std::size_t size) { return test::SampleBinary(size, 11); }
Bytes Random(std::size_t size) { return test::RandomBytes(size, 3); }

struct Input {
  const char* name;
  Bytes data;
};

const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"OneByte", test::ToBytes("x")},
      {"TwoBytes", test::ToBytes("ab")},
      {"LongRun", Bytes(100000, 'a')},
      {"Text", Text(400000)},
      {"Binary", Binary(300000)},
      {"Random", Random(70000)},
  };
  return inputs;
}

struct Encoding {
  const char* name;
  std::uint16_t method;
  ImplodeOptions implode;
};

const Encoding kEncodings[] = {
    {"Shrink", kMethodShrunk, {}},
    {"Implode4kLiterals", kMethodImploded, {false, LiteralTree::kAlways}},
    {"Implode4kNoLiterals", kMethodImploded, {false, LiteralTree::kNever}},
    {"Implode8kLiterals", kMethodImploded, {true, LiteralTree::kAlways}},
    {"Implode8kNoLiterals", kMethodImploded, {true, LiteralTree::kNever}},
};

struct Packed {
  Bytes bytes;
  std::uint16_t flags = 0;
};

Packed Encode(const Bytes& data, const Encoding& encoding) {
  if (encoding.method == kMethodShrunk) return {Shrink(data).bytes, 0};
  ImplodeResult imploded = Implode(data, encoding.implode);
  return {imploded.bytes, imploded.flags};
}

using RoundTrip = std::tuple<std::size_t, std::size_t>;  // input, encoding

class EncoderRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(EncoderRoundTripTest, OurReaderAndUnzipGiveTheInputBack) {
  const Input& input = Inputs()[std::get<0>(GetParam())];
  const Encoding& encoding = kEncodings[std::get<1>(GetParam())];
  test::ScratchDir scratch;
  const Packed packed = Encode(input.data, encoding);
  ZipMember member;
  member.name = "member.bin";
  member.method = encoding.method;
  member.flags = packed.flags;
  member.crc = ZipCrc32(input.data);
  member.uncompressed_size = input.data.size();
  member.data = packed.bytes;
  test::WriteFileBytes("packed.zip", BuildZip({member}));

  ASSERT_EQ(archive::ExtractFromArchive("packed.zip", "out", ""), 1);
  EXPECT_EQ(test::ReadFileBytes("out/member.bin"), input.data);

  if (test::UnzipPath().empty()) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  const test::RunResult tested = test::Run(test::UnzipPath(), {"-t", "packed.zip"});
  EXPECT_EQ(tested.exit_status, 0) << tested.out << tested.err;
  EXPECT_EQ(test::UnzipMember("packed.zip", "member.bin"), input.data);
}

INSTANTIATE_TEST_SUITE_P(AllInputs, EncoderRoundTripTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 6), ::testing::Range<std::size_t>(0, 5)),
                         [](const ::testing::TestParamInfo<RoundTrip>& p) {
                           return std::string(Inputs()[std::get<0>(p.param)].name) + "_" +
                                  kEncodings[std::get<1>(p.param)].name;
                         });

TEST(ShrinkEncoderTest, LongTextWidensToThirteenBitsAndClearsPartly) {
  const ShrinkResult shrunk = Shrink(Text(400000));
  EXPECT_EQ(shrunk.final_code_size, 13u);
  EXPECT_GE(shrunk.partial_clears, 3u);
  EXPECT_LT(shrunk.bytes.size(), 400000u * 6 / 10);
}

// Hundreds of partial clears, the regime where a clear after a leaf code
// (the way PKZIP writes it) once made unzip 6.0 give up on our streams:
// both readers must still read the whole member.
TEST(ShrinkEncoderTest, HundredsOfPartialClearsReadEverywhere) {
  const Bytes data = Binary(4 << 20);
  const ShrinkResult shrunk = Shrink(data);
  EXPECT_GE(shrunk.partial_clears, 200u);
  test::ScratchDir scratch;
  ZipMember member;
  member.name = "many-clears.bin";
  member.method = kMethodShrunk;
  member.crc = ZipCrc32(data);
  member.uncompressed_size = data.size();
  member.data = shrunk.bytes;
  test::WriteFileBytes("clears.zip", BuildZip({member}));
  ASSERT_EQ(archive::ExtractFromArchive("clears.zip", "out", ""), 1);
  EXPECT_EQ(test::ReadFileBytes("out/many-clears.bin"), data);
  if (test::UnzipPath().empty()) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  const test::RunResult tested = test::Run(test::UnzipPath(), {"-t", "clears.zip"});
  EXPECT_EQ(tested.exit_status, 0) << tested.out << tested.err;
}

// Walks a shrunk stream as a decoder does (the table as a prefix per code,
// -1 for a free one) and checks at every partial clear what makes the clear
// read the same in every decoder: the table is full, and the code written
// just before it is a byte or some code's prefix. Returns the clears seen.
unsigned CheckClears(const Bytes& stream) {
  constexpr int kFree = -1;
  std::vector<int> prefix(8192, kFree);
  std::uint64_t bits = 0;
  unsigned held = 0, size = 9, clears = 0;
  std::size_t at = 0;
  auto next = [&]() -> int {
    while (held < size) {
      if (at == stream.size()) return -1;
      bits |= std::uint64_t{stream[at++]} << held;
      held += 8;
    }
    const int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    held -= size;
    return code;
  };
  // Between clears the lowest free code only moves up.
  int lowest = 257;
  auto lowest_free = [&]() {
    while (lowest < 8192 && prefix[lowest] != kFree) ++lowest;
    return lowest;
  };
  int prev = next();
  for (int code = next(); code >= 0; code = next()) {
    if (code == 256) {
      const int what = next();
      if (what == 1) {
        ++size;
        continue;
      }
      EXPECT_EQ(what, 2);
      ++clears;
      EXPECT_EQ(lowest_free(), 8192) << "a clear before the table is full";
      std::vector<bool> has_child(8192, false);
      for (int c = 257; c < 8192; ++c)
        if (prefix[c] > 256) has_child[prefix[c]] = true;
      EXPECT_TRUE(prev < 256 || has_child[prev]) << "a clear right after the leaf " << prev;
      for (int c = 257; c < 8192; ++c)
        if (!has_child[c]) prefix[c] = kFree;
      lowest = 257;
      continue;
    }
    EXPECT_LT(code, 8192);
    if (const int slot = lowest_free(); slot < 8192) prefix[slot] = prev;
    prev = code;
  }
  return clears;
}

TEST(ShrinkEncoderTest, ClearsOnlyFullTablesAfterSurvivingCodes) {
  for (const Bytes& data : {Binary(3 << 20), Text(2 << 20), Random(1 << 20)}) {
    EXPECT_GT(CheckClears(Shrink(data).bytes), 10u);
  }
}

TEST(ShrinkEncoderTest, ShortInputStaysAtNineBits) {
  const ShrinkResult shrunk = Shrink(test::ToBytes("abababab"));
  EXPECT_EQ(shrunk.final_code_size, 9u);
  EXPECT_EQ(shrunk.partial_clears, 0u);
  // a b 257 259 b: five 9-bit codes.
  EXPECT_EQ(shrunk.bytes.size(), 6u);
}

TEST(ImplodeEncoderTest, FlagsFollowTheOptions) {
  const Bytes text = Text(20000);
  EXPECT_EQ(Implode(text, {false, LiteralTree::kNever}).flags, 0);
  EXPECT_EQ(Implode(text, {true, LiteralTree::kNever}).flags, kImplodeLargeDictionaryFlag);
  EXPECT_EQ(Implode(text, {false, LiteralTree::kAlways}).flags, kImplodeLiteralTreeFlag);
  EXPECT_EQ(Implode(text, {true, LiteralTree::kAlways}).flags, kImplodeLargeDictionaryFlag | kImplodeLiteralTreeFlag);
}

TEST(ImplodeEncoderTest, AutomaticLiteralTreeKeepsTheSmallerForm) {
  for (const Bytes& data : {Text(50000), Random(20000)}) {
    const std::size_t with = Implode(data, {true, LiteralTree::kAlways}).bytes.size();
    const std::size_t without = Implode(data, {true, LiteralTree::kNever}).bytes.size();
    EXPECT_EQ(Implode(data, {true, LiteralTree::kAuto}).bytes.size(), std::min(with, without));
  }
  // Prose gains from coded literals; random bytes do not.
  EXPECT_EQ(Implode(Text(50000)).flags & kImplodeLiteralTreeFlag, kImplodeLiteralTreeFlag);
  EXPECT_EQ(Implode(Random(20000)).flags & kImplodeLiteralTreeFlag, 0);
}

TEST(ImplodeEncoderTest, BeatsStoredOnTextAndBinaries) {
  EXPECT_LT(Implode(Text(200000)).bytes.size(), 200000u / 2);
  EXPECT_LT(Implode(Binary(200000)).bytes.size(), 200000u * 7 / 10);
}

TEST(ImplodeEncoderTest, SameInputSameBytes) {
  const Bytes text = Text(30000);
  EXPECT_EQ(Implode(text).bytes, Implode(text).bytes);
  EXPECT_EQ(Shrink(text).bytes, Shrink(text).bytes);
}

// The format's worked example: lengths 3 3 3 3 3 2 4 4 are stored as
// 02 42 01 13 and give the codes 101 100 011 010 001 11 0001 0000.
TEST(ImplodeTreeTest, FormatExample) {
  const std::vector<std::uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
  EXPECT_EQ(ImplodeTreeDescription(lengths), (std::vector<std::uint8_t>{0x02, 0x42, 0x01, 0x13}));
  EXPECT_EQ(ShannonFanoCodes(lengths), (std::vector<std::uint32_t>{0b101, 0b100, 0b011, 0b010, 0b001, 0b11, 0b0001, 0b0000}));
}

TEST(ImplodeTreeTest, RunsLongerThanSixteenAreSplit) {
  std::vector<std::uint8_t> lengths(40, 6);
  lengths.insert(lengths.end(), 24, 7);
  // 40 = 16 + 16 + 8 of length 6, 24 = 16 + 8 of length 7.
  EXPECT_EQ(ImplodeTreeDescription(lengths), (std::vector<std::uint8_t>{4, 0xF5, 0xF5, 0x75, 0xF6, 0x76}));
}

// Sum of 2^-length over the symbols, scaled by 2^max: exactly 2^max when
// the code is complete.
std::uint64_t KraftSum(const std::vector<std::uint8_t>& lengths, unsigned max) {
  std::uint64_t sum = 0;
  for (std::uint8_t l : lengths) {
    if (l != 0) sum += std::uint64_t{1} << (max - l);
  }
  return sum;
}

TEST(CodeLengthsTest, SkewedFrequenciesStayWithinTheLimitAndComplete) {
  // Fibonacci frequencies make an unlimited Huffman tree 39 levels deep.
  std::vector<std::uint64_t> frequencies = {1, 1};
  while (frequencies.size() < 40) frequencies.push_back(frequencies.end()[-1] + frequencies.end()[-2]);
  frequencies.resize(64, 1);
  const std::vector<std::uint8_t> lengths = LimitedCodeLengths(frequencies, 16);
  for (std::uint8_t l : lengths) {
    EXPECT_GE(l, 1);
    EXPECT_LE(l, 16);
  }
  EXPECT_EQ(KraftSum(lengths, 16), std::uint64_t{1} << 16);
}

TEST(CodeLengthsTest, OneSymbolGetsOneBitAndAbsentSymbolsNone) {
  EXPECT_EQ(LimitedCodeLengths(std::vector<std::uint64_t>{0, 5, 0}, 16), (std::vector<std::uint8_t>{0, 1, 0}));
  const std::vector<std::uint8_t> two = LimitedCodeLengths(std::vector<std::uint64_t>{3, 0, 9}, 16);
  EXPECT_EQ(two, (std::vector<std::uint8_t>{1, 0, 1}));
}

}  // namespace
}  // namespace qv::tools
