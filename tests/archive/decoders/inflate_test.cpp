// Inflate against zlib's deflate output, at every split point of the input
// buffer, and on hand-made blocks for each rule of acceptance and rejection.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "decoder_harness.h"

namespace qv::archive {
namespace {

using test::BitWriter;
using test::Bytes;
using test::Decode;
using test::Method;

// ---- hand-made deflate blocks ----

// A code-length code that can send every length and all three repeats:
// lengths 0-15 with 5 bits, 16 with 2, 17 and 18 with 3 (complete).
constexpr std::uint8_t kCodeLengthLengths[19] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 2, 3, 3};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct LengthSymbol {
  unsigned symbol;      // 0-18
  unsigned extra = 0;   // the repeat's extra bits
};

std::vector<LengthSymbol> Literally(std::span<const std::uint8_t> lengths) {
  std::vector<LengthSymbol> out;
  for (std::uint8_t l : lengths) out.push_back({l});
  return out;
}

void PutDynamicHeader(BitWriter& bw, bool last, unsigned hlit, unsigned hdist, const std::vector<LengthSymbol>& seq,
                      std::span<const std::uint8_t> cl_lengths = kCodeLengthLengths) {
  bw.Put(last, 1);
  bw.Put(2, 2);
  bw.Put(hlit - 257, 5);
  bw.Put(hdist - 1, 5);
  bw.Put(19 - 4, 4);
  for (unsigned i = 0; i < 19; ++i) bw.Put(cl_lengths[kCodeLengthOrder[i]], 3);
  const auto codes = test::CanonicalCodes(cl_lengths);
  for (const LengthSymbol& s : seq) {
    bw.PutCode(codes[s.symbol], cl_lengths[s.symbol]);
    if (s.symbol == 16) bw.Put(s.extra, 2);
    if (s.symbol == 17) bw.Put(s.extra, 3);
    if (s.symbol == 18) bw.Put(s.extra, 7);
  }
}

// A dynamic block: header from the two length lists, then `symbols` of the
// literal/length alphabet, each length symbol followed by its distance code
// (extra bits all zero).
struct Token {
  unsigned litlen;
  unsigned distance = 0;
};
Bytes DynamicBlock(std::vector<std::uint8_t> litlen, std::vector<std::uint8_t> dist, const std::vector<Token>& tokens) {
  BitWriter bw;
  std::vector<std::uint8_t> all(litlen);
  all.insert(all.end(), dist.begin(), dist.end());
  PutDynamicHeader(bw, true, static_cast<unsigned>(litlen.size()), static_cast<unsigned>(dist.size()), Literally(all));
  const auto lcodes = test::CanonicalCodes(litlen);
  const auto dcodes = test::CanonicalCodes(dist);
  for (const Token& t : tokens) {
    bw.PutCode(lcodes[t.litlen], litlen[t.litlen]);
    if (t.litlen > 256) bw.PutCode(dcodes[t.distance], dist[t.distance]);
  }
  return bw.bytes();
}

// Fixed codes (RFC 1951 3.2.6).
void PutFixed(BitWriter& bw, unsigned sym) {
  if (sym < 144) bw.PutCode(0x30 + sym, 8);
  else if (sym < 256) bw.PutCode(0x190 + sym - 144, 9);
  else if (sym < 280) bw.PutCode(sym - 256, 7);
  else bw.PutCode(0xC0 + sym - 280, 8);
}

// Literal/length lengths where the literals 'a'-'d', end of block and the
// length code 257 (length 3) have codes: 8 symbols of 3 bits, complete.
std::vector<std::uint8_t> SmallLitLen() {
  std::vector<std::uint8_t> l(258, 0);
  for (unsigned s : {97u, 98u, 99u, 100u, 101u, 102u, 256u, 257u}) l[s] = 3;
  return l;
}

// ---- zlib's streams ----

struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> Samples() {
  return {{"empty", {}},
          {"one byte", {0x41}},
          {"text 100000", test::SampleText(100000)},
          {"binary 100000", test::SampleBinary(100000)},
          {"text 65536", test::SampleText(65536, 5)},
          {"binary 98304", test::SampleBinary(3 * 32768, 9)}};
}

void ExpectDecodes(const Bytes& stream, const Bytes& data, const std::string& what) {
  auto d = Decode(Method::kInflate, stream);
  ASSERT_EQ(d.rc, 0) << what;
  ASSERT_EQ(d.output.size(), data.size()) << what;
  ASSERT_TRUE(d.output == data) << what;
  ASSERT_EQ(d.crc, test::ZlibCrc32(data)) << what;
}

TEST(Inflate, StoredFixedAndDynamicBlocksGiveTheSameBytes) {
  for (const Sample& s : Samples()) {
    const Bytes stored = test::ZlibDeflate(s.data, 0);
    const Bytes fixed = test::ZlibDeflate(s.data, 6, Z_FIXED);
    const Bytes dynamic = test::ZlibDeflate(s.data, 6);
    // The first block header says what the stream is made of.
    ASSERT_EQ((stored[0] >> 1) & 3, 0) << s.name;
    ASSERT_EQ((fixed[0] >> 1) & 3, 1) << s.name;
    if (s.data.size() > 1000) {
      ASSERT_EQ((dynamic[0] >> 1) & 3, 2) << s.name;
    }
    ExpectDecodes(stored, s.data, std::string(s.name) + " stored");
    ExpectDecodes(fixed, s.data, std::string(s.name) + " fixed");
    ExpectDecodes(dynamic, s.data, std::string(s.name) + " dynamic");
  }
}

TEST(Inflate, EveryZlibLevelAndStrategy) {
  const Bytes text = test::SampleText(150000, 11);
  const Bytes binary = test::SampleBinary(150000, 13);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE}) {
    for (int level = 1; level <= 9; ++level) {
      const std::string what = "level " + std::to_string(level) + " strategy " + std::to_string(strategy);
      ExpectDecodes(test::ZlibDeflate(text, level, strategy), text, "text " + what);
      ExpectDecodes(test::ZlibDeflate(binary, level, strategy), binary, "binary " + what);
    }
  }
}

// A stored block of n bytes ahead of zlib's stream moves every byte of that
// stream across the end of the first input buffer in turn, so each symbol
// is met there by the byte-at-a-time path once, at every bit of its code.
TEST(Inflate, EverySplitPointOfTheInputBuffer) {
  const Bytes text = test::SampleText(16000, 21);
  const Bytes binary = test::SampleBinary(16000, 23);
  for (const auto& [data, strategy] : {std::pair{text, Z_DEFAULT_STRATEGY}, std::pair{binary, Z_FIXED}}) {
    const Bytes tail = test::ZlibDeflate(data, 9, strategy);
    ASSERT_GT(tail.size(), kInputBufferSize);
    for (std::size_t n = 0; n + 5 < kInputBufferSize + 8; ++n) {
      Bytes prefix(n);
      for (std::size_t i = 0; i < n; ++i) prefix[i] = static_cast<std::uint8_t>(i * 7);
      Bytes stream = {0x00, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                      static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)};
      stream.insert(stream.end(), prefix.begin(), prefix.end());
      stream.insert(stream.end(), tail.begin(), tail.end());
      Bytes expected = prefix;
      expected.insert(expected.end(), data.begin(), data.end());
      auto d = Decode(Method::kInflate, stream);
      ASSERT_EQ(d.rc, 0) << "stored prefix " << n;
      ASSERT_TRUE(d.output == expected) << "stored prefix " << n;
    }
  }
}

// After the last block the data descriptor's CRC follows at the next byte
// boundary; reading it through the bit buffer must find it wherever the
// stream ended relative to the fast loop's word loads.
TEST(Inflate, LeavesTheBitBufferAtTheDataDescriptor) {
  for (std::size_t size : {0u, 1u, 7u, 100u, 4000u, 40000u, 70001u}) {
    const Bytes data = test::SampleText(size, static_cast<std::uint32_t>(size));
    Bytes stream = test::ZlibDeflate(data, 6);
    const std::uint32_t crc = test::ZlibCrc32(data);
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    auto d = Decode(Method::kInflate, stream);
    ASSERT_EQ(d.rc, 0) << size;
    d.io->DropToByteBoundary();
    std::uint32_t low = d.io->GetBits(16);
    std::uint32_t high = d.io->GetBits(16);
    EXPECT_EQ(low | high << 16, crc) << size;
    EXPECT_EQ(d.crc, crc) << size;
  }
}

TEST(Inflate, EmptyMemberPassesTheCrc) {
  auto d = Decode(Method::kInflate, test::ZlibDeflate({}, 6));
  EXPECT_EQ(d.rc, 0);
  EXPECT_TRUE(d.output.empty());
  EXPECT_EQ(d.crc, 0u);
}

// Every flush is reported, the final one too when the window holds nothing
// then: an empty member, or one that ends exactly at a window's end.
TEST(Inflate, EveryFlushIsReportedTheEmptyLastOneToo) {
  const std::vector<std::pair<std::size_t, std::vector<std::int64_t>>> cases = {
      {0, {0}}, {100, {100}}, {32768, {32768, 0}}, {65536, {32768, 32768, 0}}, {40000, {32768, 7232}}};
  for (const auto& [size, progress] : cases) {
    const Bytes data = test::SampleText(size, 5);
    auto d = Decode(Method::kInflate, test::ZlibDeflate(data, 6));
    ASSERT_EQ(d.rc, 0) << size;
    EXPECT_EQ(d.progress, progress) << size;
  }
}

// ---- hand-made blocks: what is accepted and what is -4 ----

struct BlockCase {
  const char* name;
  Bytes stream;
  ArchiveResult rc;
  std::string output;  // when rc is 0
};

std::vector<BlockCase> BlockCases() {
  std::vector<BlockCase> cases;
  const std::vector<std::uint8_t> litlen = SmallLitLen();
  const std::vector<Token> abc_match = {{'a'}, {'b'}, {257, 0}, {256}};  // "ab" + 3 from 1 back

  {
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(3, 2);
    cases.push_back({"block type 3", bw.bytes(), kMalformed, ""});
  }
  {
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(0, 2);
    bw.AlignToByte();
    bw.Put(5, 16);
    bw.Put(5, 16);
    cases.push_back({"stored length without its complement", bw.bytes(), kMalformed, ""});
  }
  {
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(0, 2);
    bw.AlignToByte();
    bw.Put(3, 16);
    bw.Put(0xFFFC, 16);
    for (char c : std::string("xyz")) bw.Put(static_cast<std::uint8_t>(c), 8);
    cases.push_back({"stored block", bw.bytes(), kOk, "xyz"});
  }
  for (unsigned code : {30u, 31u}) {
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(1, 2);
    PutFixed(bw, 'a');
    PutFixed(bw, 257);
    bw.PutCode(code, 5);
    PutFixed(bw, 256);
    cases.push_back({code == 30 ? "fixed distance code 30" : "fixed distance code 31", bw.bytes(), kMalformed, ""});
  }
  for (unsigned code : {286u, 287u}) {
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(1, 2);
    PutFixed(bw, code);
    cases.push_back({code == 286 ? "fixed length code 286" : "fixed length code 287", bw.bytes(), kMalformed, ""});
  }
  {
    // A match reaching before the start copies the zeroed window.
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(1, 2);
    PutFixed(bw, 'a');
    PutFixed(bw, 257);
    bw.PutCode(4, 5);  // distance 5-6, one extra bit
    bw.Put(0, 1);
    PutFixed(bw, 256);
    cases.push_back({"fixed match before the start", bw.bytes(), kOk, std::string("a\0\0\0", 4)});
  }

  cases.push_back({"dynamic", DynamicBlock(litlen, {1, 1}, abc_match), kOk, "abbbb"});
  // Distance lengths 2, 2, 0, 2: a quarter of the code space unused.
  cases.push_back({"incomplete distance code",
                   DynamicBlock(litlen, {2, 2, 0, 2}, {{'a'}, {'b'}, {'c'}, {'d'}, {257, 3}, {256}}), kOk, "abcdabc"});
  cases.push_back({"one distance code of one bit", DynamicBlock(litlen, {1}, {{'c'}, {257, 0}, {256}}), kOk, "cccc"});
  cases.push_back({"no distance codes, literals only", DynamicBlock(litlen, {0}, {{'d'}, {'e'}, {256}}), kOk, "de"});
  {
    // The decoder cannot tell a missing code from a match: with no distance
    // codes, the lookup after a length fails.
    Bytes s = DynamicBlock(litlen, {0}, {{'d'}, {257}, {256}});
    cases.push_back({"no distance codes, a match", s, kMalformed, ""});
  }
  {
    std::vector<std::uint8_t> l(258, 0);
    l[256] = 1;  // end of block alone, one bit: counts as complete
    cases.push_back({"only the end-of-block code", DynamicBlock(l, {1}, {{256}}), kOk, ""});
  }
  {
    std::vector<std::uint8_t> l = litlen;
    l[102] = 0;  // one code of 3 bits missing
    cases.push_back({"incomplete literal/length code", DynamicBlock(l, {1, 1}, {{'a'}, {256}}), kMalformed, ""});
  }
  {
    std::vector<std::uint8_t> l = litlen;
    l[103] = 3;  // nine codes of 3 bits
    cases.push_back({"over-subscribed literal/length code", DynamicBlock(l, {1, 1}, {{'a'}, {256}}), kMalformed, ""});
  }
  cases.push_back(
      {"over-subscribed distance code", DynamicBlock(litlen, {1, 1, 1}, {{'a'}, {256}}), kMalformed, ""});
  {
    // 288 literal/length and 32 distance codes are accepted; 286, 287, 30
    // and 31 only fail when they occur.
    std::vector<std::uint8_t> l(288, 0);
    for (unsigned s : {97u, 256u, 257u, 286u}) l[s] = 2;
    std::vector<std::uint8_t> d(32, 0);
    d[0] = d[30] = 1;
    cases.push_back({"288 and 32 codes", DynamicBlock(l, d, {{'a'}, {257, 0}, {256}}), kOk, "aaaa"});
    cases.push_back({"dynamic length code 286", DynamicBlock(l, d, {{'a'}, {286}}), kMalformed, ""});
    cases.push_back({"dynamic distance code 30", DynamicBlock(l, d, {{'a'}, {257, 30}}), kMalformed, ""});
  }
  {
    // An incomplete code-length code.
    std::uint8_t cl[19] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 2, 3, 0};
    BitWriter bw;
    PutDynamicHeader(bw, true, 257, 1, {}, cl);
    cases.push_back({"incomplete code-length code", bw.bytes(), kMalformed, ""});
  }
  {
    // 17 with 3 + 7 zeros where only 5 lengths are left.
    std::vector<LengthSymbol> seq = Literally(litlen);
    seq.resize(254);
    seq.push_back({17, 7});
    BitWriter bw;
    PutDynamicHeader(bw, true, 258, 1, seq);
    cases.push_back({"repeat past the end", bw.bytes(), kMalformed, ""});
  }
  {
    // 16 first repeats a length of 0; then the lengths as usual.
    std::vector<LengthSymbol> seq = {{16, 0}};
    std::vector<std::uint8_t> rest(litlen.begin() + 3, litlen.end());
    rest.push_back(1);
    rest.push_back(1);
    for (const LengthSymbol& s : Literally(rest)) seq.push_back(s);
    BitWriter bw;
    PutDynamicHeader(bw, true, 258, 2, seq);
    const auto codes = test::CanonicalCodes(litlen);
    for (unsigned s : {102u, 256u}) bw.PutCode(codes[s], 3);
    cases.push_back({"repeat of the length before the first", bw.bytes(), kOk, "f"});
  }
  {
    // Two blocks: a fixed one that is not the last, then a stored one.
    BitWriter bw;
    bw.Put(0, 1);
    bw.Put(1, 2);
    PutFixed(bw, 'q');
    PutFixed(bw, 256);
    bw.Put(1, 1);
    bw.Put(0, 2);
    bw.AlignToByte();
    bw.Put(1, 16);
    bw.Put(0xFFFE, 16);
    bw.Put('r', 8);
    cases.push_back({"fixed then stored", bw.bytes(), kOk, "qr"});
  }
  return cases;
}

TEST(Inflate, HandMadeBlocks) {
  for (const BlockCase& c : BlockCases()) {
    auto d = Decode(Method::kInflate, c.stream);
    EXPECT_EQ(d.rc, c.rc) << c.name;
    if (c.rc == kOk) {
      EXPECT_EQ(std::string(d.output.begin(), d.output.end()), c.output) << c.name;
    }
  }
}

// ---- where the input buffer is refilled ----

// `block` (the last) after a stored block that makes the stream end exactly
// at the end of the first input buffer; returns the stream, and the stored
// bytes in `prefix`.
Bytes EndingAtTheBufferEnd(const Bytes& block, Bytes& prefix) {
  const std::size_t n = kInputBufferSize - 5 - block.size();
  prefix.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) prefix[i] = static_cast<std::uint8_t>(i * 13);
  Bytes stream = {0x00, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)};
  stream.insert(stream.end(), prefix.begin(), prefix.end());
  stream.insert(stream.end(), block.begin(), block.end());
  return stream;
}

// The last code of each stream leaves fewer bits in the buffer than a first
// level of the decoding width would look at, but no fewer than the byte at
// a time lookup fetches (9 bits for dynamic literal/length codes, 7 for the
// fixed ones, or the longest code behind the same first bits): no byte past
// the stream is wanted, so there is no second refill.
TEST(Inflate, TheLastCodeFetchesNoByteBeyondIt) {
  struct Case {
    const char* name;
    Bytes block;
    std::string output;
  };
  std::vector<Case> cases;
  {
    // Six 9-bit literals and the 7-bit end of block end at bit 64.
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put(1, 2);
    for (int i = 0; i < 6; ++i) PutFixed(bw, 200);
    PutFixed(bw, 256);
    cases.push_back({"fixed", bw.bytes(), std::string(6, static_cast<char>(200))});
  }
  {
    // End of block 1 bit, 'a'-'j' 2 to 11 bits, 'k' and 257 12 bits, so the
    // first level is 11 bits wide; the end of block is put 9 or 10 bits
    // before the end of the stream.
    std::vector<std::uint8_t> litlen(258, 0);
    litlen[256] = 1;
    for (unsigned i = 0; i < 10; ++i) litlen['a' + i] = static_cast<std::uint8_t>(i + 2);
    litlen['k'] = 12;
    litlen[257] = 12;
    const std::vector<std::uint8_t> dist = {1};
    std::vector<std::uint8_t> all(litlen);
    all.insert(all.end(), dist.begin(), dist.end());
    BitWriter bw;
    PutDynamicHeader(bw, true, 258, 1, Literally(all));
    const auto codes = test::CanonicalCodes(litlen);
    std::string output;
    const auto put = [&](unsigned sym) {
      bw.PutCode(codes[sym], litlen[sym]);
      if (sym < 256) output += static_cast<char>(sym);
    };
    if (bw.bit_count() % 2 == 1) put('b');
    for (int i = 0; i < 8 && bw.bit_count() % 8 < 6; ++i) put('a');
    ASSERT_GE(bw.bit_count() % 8, 6u);
    const std::size_t end_of_block = bw.bit_count();
    put(256);
    while (bw.bit_count() < end_of_block + 9 || bw.bit_count() % 8 != 0) bw.Put(0, 1);
    cases.push_back({"dynamic", bw.bytes(), output});
  }
  for (const Case& c : cases) {
    Bytes prefix;
    const Bytes stream = EndingAtTheBufferEnd(c.block, prefix);
    ASSERT_EQ(stream.size(), kInputBufferSize) << c.name;
    auto d = Decode(Method::kInflate, stream);
    ASSERT_EQ(d.rc, kOk) << c.name;
    EXPECT_EQ(std::string(d.output.begin() + static_cast<std::ptrdiff_t>(prefix.size()), d.output.end()), c.output)
        << c.name;
    EXPECT_EQ(d.io->compressed_read, static_cast<std::int64_t>(kInputBufferSize)) << c.name;
    EXPECT_FALSE(d.io->end_of_input) << c.name;
  }
}

// ---- data that ends early, and output that cannot be written ----

// Where the archive file ends with the data, the input runs out: -3, or -4
// where the stale bits read in its place are malformed first. Only where
// the lost bytes held no more than the last end-of-block code, and the stale
// bits read in its place end the block too, does the member come out whole.
TEST(Inflate, DataCutShortFails) {
  const Bytes data = test::SampleText(30000, 31);
  const Bytes full = test::ZlibDeflate(data, 6);
  test::DecodeOptions options;
  options.trailer.clear();
  for (std::size_t cut = 0; cut < full.size(); cut += (cut < 300 || full.size() - cut < 300) ? 1 : 97) {
    const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    auto d = Decode(Method::kInflate, part, options);
    const bool whole = d.rc == kOk && d.output == data && full.size() - cut <= 2;
    ASSERT_TRUE(d.rc == kCannotRead || d.rc == kMalformed || whole) << "cut at " << cut << " rc " << d.rc;
  }
}

TEST(Inflate, FailedWritesGiveMinusTwo) {
  for (std::size_t size : {10u, 100000u}) {
    test::DecodeOptions options;
    options.fail_writes = true;
    auto d = Decode(Method::kInflate, test::ZlibDeflate(test::SampleText(size), 6), options);
    EXPECT_EQ(d.rc, kCannotWrite) << size;
  }
}

}  // namespace
}  // namespace qv::archive
