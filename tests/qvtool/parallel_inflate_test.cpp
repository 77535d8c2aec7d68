// A deflated member decoded on several threads gives what one thread
// gives: the same bytes to the sink, the same result and the same CRC, for
// streams of every block kind and their mixtures, matches that reach back
// over piece borders, damage anywhere, size lies, a refused write, and
// pieces down to a few KiB so that a border falls everywhere (in a block's
// header, in a stored block, in a match's reach).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "qvtool/extract/parallel_inflate.h"
#include "tests/support/deflated_member.h"
#include "tests/support/sample_data.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv {
namespace {

using test::Bytes;

// zlib's raw deflate of `data` in segments of changing level, strategy and
// flush: stored, fixed and dynamic blocks, empty stored blocks of sync
// flushes, one after another.
Bytes MixedStream(const Bytes& data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  Bytes out(deflateBound(&z, data.size()) + (std::size_t{1} << 16));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  struct Form {
    int level, strategy, flush;
  };
  const Form forms[] = {
      {0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH}, {6, Z_FIXED, Z_SYNC_FLUSH}, {9, Z_DEFAULT_STRATEGY, Z_NO_FLUSH},
      {1, Z_HUFFMAN_ONLY, Z_FULL_FLUSH},   {6, Z_RLE, Z_NO_FLUSH},     {6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH}};
  std::size_t at = 0;
  for (std::size_t k = 0; at < data.size(); ++k) {
    const Form& f = forms[k % std::size(forms)];
    if (deflateParams(&z, f.level, f.strategy) != Z_OK) return {};
    const std::size_t n = std::min<std::size_t>(20000 + 7919 * (k % 5), data.size() - at);
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(n);
    at += n;
    deflate(&z, at == data.size() ? Z_FINISH : f.flush);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// 20 000 random bytes over and over: every match reaches 20 000 back, so
// a piece that starts blind keeps markers to its end.
Bytes Repeating(std::size_t size) {
  const Bytes unit = test::RandomBytes(20000, 5);
  Bytes data;
  while (data.size() < size) data.insert(data.end(), unit.begin(), unit.end());
  data.resize(size);
  return data;
}

Bytes TextAndBinary(std::size_t size) {
  Bytes data = test::SampleText(size / 2, 3);
  const Bytes binary = test::SampleBinary(size - data.size(), 4);
  data.insert(data.end(), binary.begin(), binary.end());
  return data;
}

class ParallelInflateTest : public ::testing::Test {
 protected:
  // The stream written as a member's packed data, the archive going on
  // past it (as a directory would).
  platform::File Member(const Bytes& packed) {
    Bytes file = packed;
    file.resize(packed.size() + 64, 0x50);
    test::WriteFileBytes("member.bin", file);
    auto opened = platform::File::OpenRead("member.bin");
    EXPECT_TRUE(opened.ok());
    return std::move(opened.value);
  }

  // The member of `packed_size` bytes of `packed` decoded on one thread
  // and on four in pieces of several sizes: the same everywhere.
  void ExpectSameAsOneThread(const Bytes& packed, std::uint64_t packed_size, std::uint64_t declared,
                             std::uint32_t crc) {
    platform::File file = Member(packed);
    const test::DecodedMember one = test::DecodeDeflatedData(file, 0, packed_size, declared, crc, {});
    for (const std::uint64_t piece : {4096u, 5003u, 65536u}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      const host_zip::InflateSplit split{4, piece, 0};
      const test::DecodedMember many = test::DecodeDeflatedData(file, 0, packed_size, declared, crc, split);
      EXPECT_EQ(many.result.status, one.result.status);
      EXPECT_EQ(many.result.detail, one.result.detail);
      EXPECT_EQ(host_zip::DecodeStatusWords(many.result), host_zip::DecodeStatusWords(one.result));
      EXPECT_TRUE(many.bytes == one.bytes) << many.bytes.size() << " bytes against " << one.bytes.size();
    }
  }

  test::ScratchDir scratch_;
};

// Whole streams: decided by the threads themselves, their bytes and CRC
// those of the data, and the same as one thread's through the dispatch.
TEST_F(ParallelInflateTest, WholeStreamsOfEveryKindDecodeAsOnOneThread) {
  const Bytes text = test::SampleText(600000, 11);
  const Bytes mixed = TextAndBinary(700000);
  const Bytes random = test::RandomBytes(300000, 9);
  const Bytes repeating = Repeating(400000);
  const Bytes many_zeros(20000000, 0);
  struct Case {
    const char* name;
    const Bytes& data;
    Bytes packed;
  };
  const Case cases[] = {
      {"text, level 6", text, test::ZlibDeflate(text, 6)},
      {"text, level 1", text, test::ZlibDeflate(text, 1)},
      {"text and binary, level 9", mixed, test::ZlibDeflate(mixed, 9)},
      {"stored blocks", mixed, test::ZlibDeflate(mixed, 0)},
      {"fixed blocks", text, test::ZlibDeflate(text, 6, Z_FIXED)},
      {"Huffman only", mixed, test::ZlibDeflate(mixed, 6, Z_HUFFMAN_ONLY)},
      {"runs only", mixed, test::ZlibDeflate(mixed, 6, Z_RLE)},
      {"all kinds mixed", mixed, MixedStream(mixed)},
      {"random: stored by zlib", random, test::ZlibDeflate(random, 6)},
      {"matches across every border", repeating, test::ZlibDeflate(repeating, 6)},
      {"zeros: much output a piece", many_zeros, test::ZlibDeflate(many_zeros, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.packed.empty());
    const std::uint32_t crc = test::ZlibCrc32(c.data);
    platform::File file = Member(c.packed);
    for (const std::uint64_t piece : {4096u, 5003u, 65536u}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      test::DecodedMember many = test::DecodeDeflatedData(file, 0, c.packed.size(), c.data.size(), crc, {4, piece, 0});
      EXPECT_TRUE(many.result.ok()) << host_zip::DecodeStatusWords(many.result);
      EXPECT_TRUE(many.bytes == c.data);

      class Nowhere final : public host_zip::OutputSink {
        bool Write(std::span<const std::uint8_t>) override { return true; }
      } nowhere;
      const host_zip::ParallelInflate threads =
          host_zip::InflateOnThreads({file.fd(), 0, c.packed.size()}, c.data.size(), nowhere, {4, piece, 0});
      EXPECT_EQ(threads.outcome, host_zip::ParallelInflate::Outcome::kDone);
      EXPECT_EQ(threads.bytes, c.data.size());
      EXPECT_EQ(threads.crc, crc);
    }
    ExpectSameAsOneThread(c.packed, c.packed.size(), c.data.size(), crc);
  }
}

// Damage, cuts, size lies and a wrong CRC: the threads leave the verdict to
// one thread, whose bytes, result and words they give exactly.
TEST_F(ParallelInflateTest, DamagedStreamsAndLiesFailAsOnOneThread) {
  const Bytes data = TextAndBinary(900000);
  const Bytes packed = test::ZlibDeflate(data, 6);
  const auto size = static_cast<std::uint64_t>(data.size());
  const std::uint32_t crc = test::ZlibCrc32(data);
  for (const double where : {0.0, 0.004, 0.3, 0.61, 0.9, 0.9999}) {
    SCOPED_TRACE("a byte changed at " + std::to_string(where));
    Bytes damaged = packed;
    damaged[static_cast<std::size_t>(where * static_cast<double>(packed.size() - 1))] ^= 0x5A;
    ExpectSameAsOneThread(damaged, damaged.size(), size, crc);
  }
  struct Lie {
    const char* name;
    std::uint64_t packed_size;
    std::uint64_t declared;
    std::uint32_t crc;
  };
  const Lie lies[] = {
      {"cut in half", packed.size() / 2, size, crc},
      {"one byte short", packed.size() - 1, size, crc},
      {"declared one byte short", packed.size(), size - 1, crc},
      {"declared a third", packed.size(), size / 3, crc},
      {"declared on a window's multiple", packed.size(), 512 << 10, crc},
      {"declared one byte more", packed.size(), size + 1, crc},
      {"a wrong CRC", packed.size(), size, crc ^ 1},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.name);
    ExpectSameAsOneThread(packed, lie.packed_size, lie.declared, lie.crc);
  }
  SCOPED_TRACE("bytes after the stream's end");
  Bytes trailing = packed;
  const Bytes noise = test::RandomBytes(30000, 2);
  trailing.insert(trailing.end(), noise.begin(), noise.end());
  ExpectSameAsOneThread(trailing, trailing.size(), size, crc);
}

// A sink that refuses a write halfway fails the member as on one thread,
// with the sink's errno in its words.
TEST_F(ParallelInflateTest, ARefusedWriteFailsAsOnOneThread) {
  class Refusing final : public host_zip::OutputSink {
   public:
    bool Write(std::span<const std::uint8_t> bytes) override {
      taken_ += bytes.size();
      if (taken_ <= (std::size_t{1} << 20)) return true;
      error_number = ENOSPC;
      return false;
    }

   private:
    std::size_t taken_ = 0;
  };
  const Bytes data = TextAndBinary(3 << 20);
  const Bytes packed = test::ZlibDeflate(data, 6);
  platform::File file = Member(packed);
  const host_zip::CompressedInput input{&file, 0, packed.size(), 8, 0, 0, {}};
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Refusing sink;
    const host_zip::DecodeResult result =
        host_zip::DecodeMember(input, data.size(), test::ZlibCrc32(data), sink, {}, {threads, 16384, 0});
    EXPECT_EQ(result.status, host_zip::DecodeStatus::kWriteFailed);
    EXPECT_EQ(host_zip::DecodeStatusWords(result), "cannot write the file: disk full");
  }
}

// qvtool extract, test and -p on a member large enough for the threads:
// the file, the lines and the exit status of -T 1; a damaged copy's
// message the same, and no file left of it.
TEST_F(ParallelInflateTest, ALargeMemberExtractsAsOnOneThread) {
  Bytes data = test::RandomBytes(7 << 20, 21);
  const Bytes text = test::SampleText(5 << 20, 22);
  data.insert(data.end(), text.begin(), text.end());
  test::ZipBuilder zip;
  zip.AddDeflated("large.bin", data, 6);
  ASSERT_GE(zip.members[0].packed.size(), std::size_t{8} << 20);
  Bytes damaged = zip.members[0].packed;
  damaged[damaged.size() * 3 / 4] ^= 0x21;
  zip.AddPacked("damaged.bin", 8, damaged, data);
  zip.WriteTo("large.zip");

  std::string lines;
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string("-T ") + threads);
    const std::string dir = std::string("out") + threads;
    const test::RunResult run = test::RunQvtool({"extract", "-T", threads, "-d", dir, "large.zip"});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_TRUE(test::ReadFileBytes(dir + "/large.bin") == data);
    EXPECT_FALSE(std::filesystem::exists(dir + "/damaged.bin"));
    const std::string shown = run.out + run.err;
    EXPECT_NE(shown.find("damaged.bin"), std::string::npos) << shown;
    if (lines.empty()) lines = shown;
    EXPECT_EQ(shown, lines);

    const test::RunResult tested = test::RunQvtool({"test", "large.zip"});
    EXPECT_EQ(tested.exit_status, 1);
    EXPECT_NE(tested.out.find("testing: large.bin              OK"), std::string::npos) << tested.out;
    const test::RunResult piped = test::RunQvtool({"extract", "-p", "-T", threads, "large.zip", "large.bin"});
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_TRUE(piped.out == std::string(data.begin(), data.end()));
  }
}

}  // namespace
}  // namespace qv
