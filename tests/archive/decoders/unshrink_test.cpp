// Unshrink: small streams checked by hand against the format (code-size
// increases, a partial clear that frees and one that frees nothing, the
// control codes that are malformed), and large streams from an LZW writer
// that keeps the same tables, with increases up to 13 bits and many partial
// clears.
#include <gtest/gtest.h>

#include <set>
#include <unordered_map>

#include "decoder_harness.h"

namespace qv::archive {
namespace {

using test::BitWriter;
using test::Bytes;
using test::Decode;
using test::DecodeOptions;
using test::Method;

constexpr unsigned kControl = 256;

// Codes given as (code, size in bits).
Bytes Codes(std::initializer_list<std::pair<unsigned, unsigned>> codes) {
  BitWriter bw;
  for (auto [code, size] : codes) bw.Put(code, size);
  return bw.bytes();
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct HandCase {
  const char* name;
  Bytes stream;
  ArchiveResult rc;
  std::string output;
};

TEST(Unshrink, HandCheckedStreams) {
  const std::vector<HandCase> cases = {
      {"literals and a code", Codes({{'a', 9}, {'b', 9}, {257, 9}}), kOk, "abab"},
      // The special case: a code not yet defined is the previous string and
      // its first byte.
      {"code defined by its own use", Codes({{'a', 9}, {'b', 9}, {258, 9}}), kOk, "abbb"},
      {"code size increase", Codes({{'a', 9}, {kControl, 9}, {1, 9}, {'b', 10}, {257, 10}}), kOk, "abab"},
      {"increases up to 13 bits",
       Codes({{'a', 9}, {kControl, 9}, {1, 9}, {kControl, 10}, {1, 10}, {kControl, 11}, {1, 11}, {kControl, 12},
              {1, 12}, {'b', 13}, {257, 13}}),
       kOk, "abab"},
      {"an increase past 13 bits",
       Codes({{'a', 9}, {kControl, 9}, {1, 9}, {kControl, 10}, {1, 10}, {kControl, 11}, {1, 11}, {kControl, 12},
              {1, 12}, {kControl, 13}, {1, 13}, {'b', 14}}),
       kMalformed, ""},
      {"control code 3", Codes({{'a', 9}, {kControl, 9}, {3, 9}, {'b', 9}}), kMalformed, ""},
      {"control code 0", Codes({{'a', 9}, {kControl, 9}, {0, 9}, {'b', 9}}), kMalformed, ""},
      // A first control code that clears nothing: the free list stays, the
      // next code added is still 257.
      {"partial clear of nothing", Codes({{'a', 9}, {kControl, 9}, {2, 9}, {'b', 9}, {257, 9}}), kOk, "abab"},
      // 257 "ab", 258 "ba", 259 "abc"; the clear frees 258 and 259 but not
      // 257, the prefix of 259. Then 258 is reused by its own use ("cc"),
      // 259 next ("cca"), while 257 still means "ab".
      {"partial clear",
       Codes({{'a', 9}, {'b', 9}, {257, 9}, {'c', 9}, {kControl, 9}, {2, 9}, {258, 9}, {257, 9}, {259, 9}, {258, 9}}),
       kOk, "ababcccabccacc"},
      // Without the clear the same codes mean "ba" and "abc".
      {"the same codes without the clear",
       Codes({{'a', 9}, {'b', 9}, {257, 9}, {'c', 9}, {258, 9}, {257, 9}, {259, 9}}), kOk, "ababcbaababc"},
      // A clear while freed codes wait to be reused: the first clear keeps
      // 257 "ab" and 261 "abx" (prefixes of 261 and 263) and frees 258-260,
      // 262 and 263; 258 becomes "zq". The second clear finds 261 in use
      // above the head (259): it is a leaf and goes, but keeps 257, its
      // prefix, so 257 still means "ab" after "qr" took 258.
      {"partial clear with codes in use above the head",
       Codes({{'a', 9}, {'b', 9}, {'c', 9}, {'d', 9}, {257, 9}, {'x', 9}, {261, 9}, {'z', 9}, {kControl, 9}, {2, 9},
              {'q', 9}, {kControl, 9}, {2, 9}, {'r', 9}, {257, 9}}),
       kOk, "abcdabxabxzqrab"},
      // A clear after which 259 ("aab", freed by the clear before) still
      // holds its old link to 258: that makes 258 no prefix, so 258 is freed
      // with 257 and comes back by its own use as "bbb".
      {"partial clear ignoring the old links of free codes",
       Codes({{'a', 9}, {kControl, 9}, {2, 9}, {'b', 9}, {kControl, 9}, {2, 9}, {257, 9}, {'a', 9}, {kControl, 9},
              {2, 9}, {258, 9}, {'b', 9}, {kControl, 9}, {2, 9}, {'a', 9}, {kControl, 9}, {2, 9}, {'b', 9},
              {kControl, 9}, {2, 9}, {257, 9}, {258, 9}}),
       kOk, "abbbaaababbbbbb"},
  };
  for (const HandCase& c : cases) {
    auto d = Decode(Method::kUnshrink, c.stream);
    EXPECT_EQ(d.rc, c.rc) << c.name;
    if (c.rc == kOk) {
      EXPECT_EQ(Text(d.output), c.output) << c.name;
    }
  }
}

// An LZW writer over the same tables as the decoder: new codes take the
// lowest free code, the code size increases when a code needs more bits, and
// a partial clear (after a literal code, so that the previous code is never
// one it frees) comes once the table is full or, from 13 bits on, every
// `clear_every` codes, often while codes freed before are still unused.
class ShrinkWriter {
 public:
  explicit ShrinkWriter(unsigned clear_every) : clear_every_(clear_every) {
    for (unsigned c = 257; c <= 8192; ++c) free_.insert(c);
  }

  Bytes Encode(const Bytes& data) {
    if (data.empty()) return {};
    unsigned w = data[0];
    unsigned emitted = 0;
    for (std::size_t i = 1; i < data.size(); ++i) {
      const unsigned c = data[i];
      auto it = child_.find(Key(w, c));
      if (it != child_.end() && it->second <= 8191) {
        w = it->second;
        continue;
      }
      Emit(w);
      ++emitted;
      if (w < 256 && (free_.empty() || (clear_every_ != 0 && code_size_ == 13 && emitted >= clear_every_))) {
        PutControl(2);
        PartialClear();
        ++clears_;
        emitted = 0;
      }
      if (!free_.empty()) {
        const unsigned added = *free_.begin();
        free_.erase(free_.begin());
        parent_[added] = static_cast<int>(w);
        suffix_[added] = static_cast<std::uint8_t>(c);
        child_[Key(w, c)] = added;
      }
      w = c;
    }
    Emit(w);
    return bw_.bytes();
  }

  unsigned clears() const { return clears_; }
  unsigned code_size() const { return code_size_; }

 private:
  static std::uint32_t Key(unsigned prefix, unsigned byte) { return prefix << 8 | byte; }

  void PutControl(unsigned what) {
    bw_.Put(kControl, code_size_);
    bw_.Put(what, code_size_);
  }
  void Emit(unsigned code) {
    while (code >= (1u << code_size_)) {
      PutControl(1);
      ++code_size_;
    }
    bw_.Put(code, code_size_);
  }
  // Frees the leaves of the tree: codes in use that are no prefix of one.
  void PartialClear() {
    std::vector<bool> is_prefix(8193, false);
    for (unsigned c = 257; c <= 8192; ++c)
      if (parent_[c] > 256) is_prefix[parent_[c]] = true;
    for (unsigned c = 257; c <= 8192; ++c) {
      if (parent_[c] < 0 || is_prefix[c]) continue;
      auto it = child_.find(Key(static_cast<unsigned>(parent_[c]), suffix_[c]));
      if (it != child_.end() && it->second == c) child_.erase(it);
      parent_[c] = -1;
      free_.insert(c);
    }
  }

  unsigned clear_every_;
  BitWriter bw_;
  unsigned code_size_ = 9;
  unsigned clears_ = 0;
  std::set<unsigned> free_;
  std::vector<int> parent_ = std::vector<int>(8193, -1);  // -1: free
  std::vector<std::uint8_t> suffix_ = std::vector<std::uint8_t>(8193, 0);
  std::unordered_map<std::uint32_t, unsigned> child_;
};

TEST(Unshrink, LargeStreamsWithIncreasesAndPartialClears) {
  struct Case {
    const char* name;
    Bytes data;
    unsigned clear_every;
  };
  const std::vector<Case> cases = {{"text, clears when full", test::SampleText(400000, 71), 0},
                                   {"binary, clears when full", test::SampleBinary(400000, 73), 0},
                                   {"text, clears every 700 codes", test::SampleText(150000, 79), 700},
                                   {"binary, clears every 3000 codes", test::SampleBinary(150000, 83), 3000}};
  for (const Case& c : cases) {
    ShrinkWriter writer(c.clear_every);
    const Bytes stream = writer.Encode(c.data);
    ASSERT_EQ(writer.code_size(), 13u) << c.name;
    ASSERT_GT(writer.clears(), 2u) << c.name;
    auto d = Decode(Method::kUnshrink, stream);
    ASSERT_EQ(d.rc, 0) << c.name;
    ASSERT_TRUE(d.output == c.data) << c.name;
    EXPECT_EQ(d.crc, test::ZlibCrc32(c.data)) << c.name;
  }
}

// The output buffer's writes are reported, the final one too when the
// buffer holds nothing then: an empty member, or one whose size is a
// multiple of the buffer's 767 bytes. Other write sizes (qvtool's 32768)
// cut the output the same way, also where one string fills several.
TEST(Unshrink, EveryWriteIsReportedTheEmptyLastOneToo) {
  struct Case {
    std::size_t size;
    std::size_t block;
    std::vector<std::int64_t> progress;
  };
  const std::vector<Case> cases = {{1, 767, {1}},
                                   {767, 767, {767, 0}},
                                   {767 * 3, 767, {767, 767, 767, 0}},
                                   {800, 767, {767, 33}},
                                   {65536, 32768, {32768, 32768, 0}},
                                   {100000, 32768, {32768, 32768, 32768, 1696}},
                                   {6, 1, {1, 1, 1, 1, 1, 1, 0}},
                                   {7000, 3, {}}};
  for (const Case& c : cases) {
    const Bytes data = test::SampleText(c.size, 9);
    DecodeOptions o;
    o.shrink_output_block = c.block;
    auto d = Decode(Method::kUnshrink, ShrinkWriter(0).Encode(data), o);
    ASSERT_EQ(d.rc, 0) << c.size;
    ASSERT_TRUE(d.output == data) << c.size;
    EXPECT_EQ(d.crc, test::ZlibCrc32(data)) << c.size;
    std::vector<std::int64_t> progress = c.progress;
    if (progress.empty()) {  // writes of exactly `block` bytes and the rest
      progress.assign(c.size / c.block, static_cast<std::int64_t>(c.block));
      progress.push_back(static_cast<std::int64_t>(c.size % c.block));
    }
    EXPECT_EQ(d.progress, progress) << c.size << " in writes of " << c.block;
  }
  EXPECT_EQ(Decode(Method::kUnshrink, {}).progress, std::vector<std::int64_t>{0});
}

TEST(Unshrink, UnknownCompressedSizeIsMinusSix) {
  DecodeOptions o;
  o.compressed_size = kUnknownSize;
  EXPECT_EQ(Decode(Method::kUnshrink, Codes({{'a', 9}, {'b', 9}}), o).rc, kUnsupportedMethod);
}

TEST(Unshrink, EmptyDataDecodesToNothing) {
  auto d = Decode(Method::kUnshrink, {});
  EXPECT_EQ(d.rc, 0);
  EXPECT_TRUE(d.output.empty());
}

TEST(Unshrink, ArchiveEndingInsideTheDataIsMinusThree) {
  const Bytes data = test::SampleText(20000, 89);
  Bytes stream = ShrinkWriter(0).Encode(data);
  DecodeOptions o;
  o.compressed_size = static_cast<std::int64_t>(stream.size());
  o.trailer.clear();
  stream.resize(stream.size() / 2);
  EXPECT_EQ(Decode(Method::kUnshrink, stream, o).rc, kCannotRead);
}

// A self-referencing chain cannot be unwound: the stack is never overrun.
TEST(Unshrink, LoopingChainIsMalformed) {
  // 257 = "ab"; the clear frees it (it is no prefix); the next code added,
  // 257 again, gets the previous code 257 as its prefix: a loop.
  auto d = Decode(Method::kUnshrink, Codes({{'a', 9}, {'b', 9}, {257, 9}, {kControl, 9}, {2, 9}, {'c', 9}, {257, 9}}));
  EXPECT_EQ(d.rc, kMalformed);
}

TEST(Unshrink, FailedWritesGiveMinusTwo) {
  DecodeOptions o;
  o.fail_writes = true;
  EXPECT_EQ(Decode(Method::kUnshrink, ShrinkWriter(0).Encode(test::SampleText(5000)), o).rc, kCannotWrite);
  EXPECT_EQ(Decode(Method::kUnshrink, Codes({{'a', 9}}), o).rc, kCannotWrite);
}

}  // namespace
}  // namespace qv::archive
