// bzip2 on several threads against the one-thread decoder: the same bytes
// and the same result for every stream, whole, damaged, cut, over its
// byte limit, with several streams, and with false block marks planted in
// its blocks' data, and with little room for the blocks' output; and the
// mark finder against a bit-by-bit search.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>

#include "methods/bzip2_marks.h"
#include "methods/decoders.h"
#include "tests/methods/archive_entries.h"
#include "tests/support/sample_data.h"

namespace qv::test {
namespace {

using methods::Bzip2Mark;
using methods::DecodeResult;
using methods::DecodeStatus;

Bytes Bzip2(const Bytes& data, int level) {
  Bytes out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  char nothing = 0;  // libbz2 refuses a null source even for no bytes
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                          data.empty() ? &nothing : reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data())),
                                          static_cast<unsigned>(data.size()), level, 0, 0);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(size);
  return out;
}

struct Decoding {
  DecodeResult result;
  Bytes data;
  int reopened = 0;  // how often the threaded decoder fell back
  std::uint64_t most_held = 0;
};

// Keeps what it is given up to `room` bytes, then refuses (a full disk).
class RoomSink final : public methods::ByteSink {
 public:
  explicit RoomSink(std::uint64_t room) : room_(room) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > room_ - data.size()) return false;
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes data;

 private:
  std::uint64_t room_;
};

Decoding Sequential(const Bytes& stream, std::uint64_t limit, std::uint64_t room = methods::kSizeUnknown) {
  methods::MemorySource source(stream);
  methods::RangeReader in(source, 0, stream.size());
  RoomSink sink(room);
  methods::Output out(sink, limit);
  Decoding run{methods::DecodeBzip2(in, out), {}};
  run.data = std::move(sink.data);
  return run;
}

Decoding Threaded(const Bytes& stream, std::uint64_t limit, methods::Bzip2Threading how,
                  std::uint64_t room = methods::kSizeUnknown) {
  methods::MemorySource source(stream);
  methods::RangeReader in(source, 0, stream.size());
  RoomSink sink(room);
  methods::Output out(sink, limit);
  Decoding run;
  const methods::ReaderOpener reopen = [&] {
    ++run.reopened;
    return std::make_unique<methods::RangeReader>(source, 0, stream.size());
  };
  how.most_held = &run.most_held;
  run.result = methods::DecodeBzip2OnThreads(in, reopen, out, how);
  run.data = std::move(sink.data);
  return run;
}

// Where a bit-by-bit search finds the marks.
std::vector<Bzip2Mark> MarksBitByBit(const Bytes& bytes) {
  std::vector<Bzip2Mark> marks;
  for (std::uint64_t bit = 0; bit + methods::kBzip2MarkBits <= 8 * bytes.size(); ++bit) {
    std::uint64_t v = 0;
    for (unsigned k = 0; k < methods::kBzip2MarkBits; ++k)
      v = v << 1 | ((bytes[(bit + k) / 8] >> (7 - (bit + k) % 8)) & 1u);
    if (v == methods::kBzip2BlockMark || v == methods::kBzip2EndMark) marks.push_back({bit, v == methods::kBzip2EndMark});
  }
  return marks;
}

// The same result and the same bytes; where the stream fails, the bytes
// one thread gave before failing begin what the threads gave (one thread
// drops what its last call of libbz2 decoded, the threads write every block
// that held). What a sink that refuses keeps depends on the sizes it is
// given, so there the result alone is compared.
void ExpectSame(const Decoding& threaded, const Decoding& sequential, const std::string& what) {
  EXPECT_EQ(threaded.result.status, sequential.result.status) << what;
  EXPECT_EQ(threaded.result.detail, sequential.result.detail) << what;
  if (sequential.result.status == DecodeStatus::kWriteFailed) return;
  const bool same = sequential.result.ok() || sequential.result.status == DecodeStatus::kTooMuchData
                        ? threaded.data == sequential.data
                        : threaded.data.size() >= sequential.data.size() &&
                              std::equal(sequential.data.begin(), sequential.data.end(), threaded.data.begin());
  EXPECT_TRUE(same) << what << ": " << threaded.data.size() << " bytes against " << sequential.data.size();
}

// The bit offsets of the real block marks of a stream.
std::vector<std::uint64_t> BlockStarts(const Bytes& stream) {
  std::vector<std::uint64_t> starts;
  for (const Bzip2Mark& mark : MarksBitByBit(stream))
    if (!mark.end) starts.push_back(mark.bit);
  return starts;
}

TEST(Bzip2Marks, FoundAtEveryBitOffsetAsABitByBitSearchFindsThem) {
  Bytes bytes = SampleBinary(4000, 5);
  // Marks written over the data at offsets of every remainder, the last
  // one ending on the buffer's last bit.
  const auto put = [&](std::uint64_t bit, std::uint64_t mark) {
    for (unsigned k = 0; k < methods::kBzip2MarkBits; ++k) {
      const std::uint64_t at = bit + k;
      const auto mask = static_cast<std::uint8_t>(0x80u >> (at % 8));
      if ((mark >> (methods::kBzip2MarkBits - 1 - k)) & 1u) {
        bytes[at / 8] |= mask;
      } else {
        bytes[at / 8] &= static_cast<std::uint8_t>(~mask);
      }
    }
  };
  for (std::uint64_t i = 0; i < 16; ++i) put(100 * 8 * (i + 1) + i, i % 3 ? methods::kBzip2BlockMark : methods::kBzip2EndMark);
  put(8 * bytes.size() - methods::kBzip2MarkBits, methods::kBzip2EndMark);
  const std::vector<Bzip2Mark> expected = MarksBitByBit(bytes);
  ASSERT_EQ(expected.size(), 17u);

  std::vector<Bzip2Mark> whole;
  methods::FindBzip2Marks(bytes, bytes.size(), 0, whole);
  EXPECT_EQ(whole, expected);
  // In pieces as a stream is read: each piece searches the starts not yet
  // searched whose bits it holds.
  std::vector<Bzip2Mark> pieces;
  for (std::size_t from = 0; from < bytes.size(); from += 333) {
    const std::size_t to = std::min(bytes.size(), from + 333);
    const std::span<const std::uint8_t> rest(bytes.data() + from, bytes.size() - from);
    methods::FindBzip2Marks(rest.first(std::min(rest.size(), to - from + 6)), to - from, 8 * from, pieces);
  }
  EXPECT_EQ(pieces, expected);
}

TEST(Bzip2OnThreads, GivesTheOneThreadBytesForEveryKindOfData) {
  const Bytes text = SampleText(3'000'000, 2);
  const Bytes binary = SampleBinary(1'500'000, 3);
  const Bytes zeros(20'000'000, 0);
  Bytes two_streams = Bzip2(Bytes(text.begin(), text.begin() + 500'000), 1);
  const Bytes second = Bzip2(binary, 9);
  two_streams.insert(two_streams.end(), second.begin(), second.end());
  const struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"text, 900k blocks", Bzip2(text, 9)},
      {"text, 100k blocks", Bzip2(text, 1)},
      {"binary, 100k blocks", Bzip2(binary, 1)},
      {"zeros", Bzip2(zeros, 9)},
      {"empty", Bzip2({}, 9)},
      {"one byte", Bzip2({'x'}, 9)},
      {"two streams: the first is the member's", two_streams},
  };
  for (const auto& c : cases) {
    const Decoding sequential = Sequential(c.stream, methods::kSizeUnknown);
    ASSERT_TRUE(sequential.result.ok()) << c.what;
    for (const unsigned threads : {2u, 5u}) {
      const Decoding threaded = Threaded(c.stream, methods::kSizeUnknown, {.threads = threads});
      ExpectSame(threaded, sequential, c.what);
      EXPECT_EQ(threaded.reopened, 0) << c.what;
    }
  }
}

TEST(Bzip2OnThreads, FalseMarksInsideBlocksAreJoinedOver) {
  const Bytes text = SampleText(2'000'000, 4);
  const Bytes stream = Bzip2(text, 1);
  const std::vector<std::uint64_t> starts = BlockStarts(stream);
  ASSERT_GT(starts.size(), 10u);
  // Just after a real mark, inside its CRC, just before the next real mark,
  // several in one block, and at random elsewhere.
  std::vector<std::uint64_t> planted = {starts[1] + 1, starts[2] + 60, starts[3] - 1, starts[4] + 100, starts[4] + 5000,
                                        starts[4] + 9000, starts[5] + 7};
  std::mt19937_64 random(9);
  for (int i = 0; i < 30; ++i) planted.push_back(32 + random() % (8 * stream.size() - 200));
  std::sort(planted.begin(), planted.end());
  const Decoding sequential = Sequential(stream, methods::kSizeUnknown);
  ASSERT_TRUE(sequential.result.ok());
  const Decoding threaded = Threaded(stream, methods::kSizeUnknown, {.threads = 4, .planted_marks = planted});
  ExpectSame(threaded, sequential, "planted marks");
  EXPECT_EQ(threaded.reopened, 0) << "the pieces were joined, not decoded again on one thread";
}

TEST(Bzip2OnThreads, DamageAndLimitsEndAsOnOneThread) {
  const Bytes text = SampleText(2'500'000, 6);
  const Bytes good = Bzip2(text, 1);
  const std::vector<std::uint64_t> starts = BlockStarts(good);
  ASSERT_GT(starts.size(), 8u);
  const auto changed = [&](std::size_t at, std::uint8_t mask) {
    Bytes b = good;
    b[at] ^= mask;
    return b;
  };
  Bytes marked = good;  // a block mark written over the data of block 4
  const std::uint8_t mark[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  std::copy(std::begin(mark), std::end(mark), marked.begin() + static_cast<std::ptrdiff_t>(starts[4] / 8 + 2000));
  Bytes garbage_after_mark = good;  // a real mark that no block follows
  std::fill(garbage_after_mark.begin() + static_cast<std::ptrdiff_t>(starts[6] / 8 + 7),
            garbage_after_mark.begin() + static_cast<std::ptrdiff_t>(starts[6] / 8 + 400), 0xAA);
  const struct {
    const char* what;
    Bytes stream;
    std::uint64_t limit;
  } cases[] = {
      {"a byte changed in block 5", changed(static_cast<std::size_t>(starts[5] / 8 + 3000), 0x10), methods::kSizeUnknown},
      {"a block CRC changed", changed(static_cast<std::size_t>(starts[3] / 8 + 7), 0x01), methods::kSizeUnknown},
      {"the combined CRC changed", changed(good.size() - 2, 0x04), methods::kSizeUnknown},
      {"a block mark in the data", marked, methods::kSizeUnknown},
      {"garbage after a mark", garbage_after_mark, methods::kSizeUnknown},
      {"cut in a block", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(starts[7] / 8 + 100)),
       methods::kSizeUnknown},
      {"cut in the end mark", Bytes(good.begin(), good.end() - 7), methods::kSizeUnknown},
      {"not a bzip2 header", changed(3, 0x40), methods::kSizeUnknown},
      {"past its byte limit", good, 1'234'567},
      {"exactly its byte limit", good, text.size()},
  };
  for (const auto& c : cases) {
    const Decoding sequential = Sequential(c.stream, c.limit);
    const Decoding threaded = Threaded(c.stream, c.limit, {.threads = 3});
    ExpectSame(threaded, sequential, c.what);
  }
  // A limit just past what one thread gives before it meets damage in the
  // next block: it never crosses the limit (it drops its last call's bytes
  // with the damage), so the threads must not either.
  // (A small stream, read by one thread in one piece: its calls of libbz2
  // end only on full 64 KiB of output.)
  Bytes lines;
  while (lines.size() < 400'000) lines.push_back(static_cast<std::uint8_t>("abcdefgh\n"[lines.size() * lines.size() % 9]));
  Bytes damaged = Bzip2(lines, 1);
  ASSERT_LT(damaged.size(), 64'000u);
  const std::vector<std::uint64_t> small_starts = BlockStarts(damaged);
  ASSERT_GE(small_starts.size(), 4u);
  damaged[static_cast<std::size_t>((small_starts[2] + small_starts[3]) / 16)] ^= 0x10;
  const std::uint64_t before_damage = Sequential(damaged, methods::kSizeUnknown).data.size();
  const Decoding sequential = Sequential(damaged, before_damage + 1);
  ASSERT_EQ(sequential.result.status, DecodeStatus::kDamaged);
  ExpectSame(Threaded(damaged, before_damage + 1, {.threads = 3}), sequential, "damage just past the limit");
  const Decoding full = Sequential(good, methods::kSizeUnknown, 1'000'000);
  ASSERT_EQ(full.result.status, DecodeStatus::kWriteFailed);
  ExpectSame(Threaded(good, methods::kSizeUnknown, {.threads = 3}, 1'000'000), full, "a sink that fills up");
  EXPECT_EQ(Sequential(good, 1'234'567).result.status, DecodeStatus::kTooMuchData);
  EXPECT_EQ(Sequential(changed(static_cast<std::size_t>(starts[5] / 8 + 3000), 0x10), methods::kSizeUnknown).result.status,
            DecodeStatus::kDamaged);
}

// Long runs give a block of many megabytes from a few bytes: the output the
// workers hold stays within the budget and the block written (here at most
// 5.1 MB), whether the blocks are whole, joined over planted marks or
// damaged, and a budget of nothing still ends (the awaited block goes on).
TEST(Bzip2OnThreads, HeldOutputKeepsToItsBudget) {
  Bytes runs;
  for (std::uint8_t b = 0; runs.size() < 40'000'000; ++b) runs.insert(runs.end(), 3'000'000, b);
  const Bytes stream = Bzip2(runs, 1);
  Bytes text_stream = Bzip2(SampleText(1'000'000, 8), 1);
  const std::vector<std::uint64_t> text_starts = BlockStarts(text_stream);
  ASSERT_GT(text_starts.size(), 5u);
  const std::vector<std::uint64_t> planted = {text_starts[1] + 300, text_starts[3] + 40, text_starts[3] + 900};
  Bytes damaged = stream;
  damaged[static_cast<std::size_t>(BlockStarts(stream)[4] / 8 + 12)] ^= 0x08;
  constexpr std::uint64_t kMiB = 1u << 20;
  const struct {
    const char* what;
    const Bytes& stream;
    std::span<const std::uint64_t> planted;
    std::uint64_t budget;
  } cases[] = {
      {"runs, 3 MiB", stream, {}, 3 * kMiB},
      {"runs, nothing", stream, {}, 0},
      {"damaged runs, 3 MiB", damaged, {}, 3 * kMiB},
      {"text joined over planted marks, nothing", text_stream, planted, 0},
  };
  for (const auto& c : cases) {
    const Decoding sequential = Sequential(c.stream, methods::kSizeUnknown);
    for (const unsigned threads : {2u, 6u}) {
      const Decoding threaded =
          Threaded(c.stream, methods::kSizeUnknown, {.threads = threads, .planted_marks = c.planted, .held_budget = c.budget});
      ExpectSame(threaded, sequential, c.what);
      EXPECT_LE(threaded.most_held, c.budget + 6 * kMiB) << c.what << " on " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace qv::test
