// qvtool's dispatch on the project's decoders: deflated and Deflate64 data
// whose matches reach before the start of the output read zeros there, as
// the decoder defines it, also when the memory the dispatch decodes in held
// other bytes before (a member decoded earlier, whose buffers are freed and
// handed out again).
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "qvtool/extract/archive_model.h"
#include "qvtool/extract/member_decoder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::host_zip {
namespace {

using test::BitWriter;
using test::Bytes;

class Collecting final : public OutputSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes bytes_;
};

// A symbol of the fixed literal/length code.
void PutFixed(BitWriter& bw, unsigned symbol) {
  if (symbol < 144) {
    bw.PutCode(0x30 + symbol, 8);
  } else if (symbol < 256) {
    bw.PutCode(0x190 + symbol - 144, 9);
  } else if (symbol < 280) {
    bw.PutCode(symbol - 256, 7);
  } else {
    bw.PutCode(0xC0 + symbol - 280, 8);
  }
}

// A match of length 6 (code 260) or 10 (code 264), the same in both
// formats, at distance 4 (code 3) or the farthest one: 32768 (code 29 and
// 13 extra bits) or, in Deflate64, 65536 (code 31 and 14 extra bits).
void PutMatch(BitWriter& bw, unsigned length, bool farthest, bool deflate64) {
  PutFixed(bw, length == 6 ? 260 : 264);
  if (!farthest) {
    bw.PutCode(3, 5);
  } else if (deflate64) {
    bw.PutCode(31, 5);
    bw.Put(65536 - 49153, 14);
  } else {
    bw.PutCode(29, 5);
    bw.Put(32768 - 24577, 13);
  }
}

struct Probe {
  const char* name;
  std::uint16_t method;
  Bytes packed;
  Bytes expected;
};

// One fixed block: a match at the farthest distance as the very first
// symbol (it reads the oldest byte of the window), or "ab", a match of 6 at
// distance 4 (2 bytes before the start, then "ab" and its own first bytes),
// and a match of 10 at the farthest distance.
Probe MakeProbe(bool first, bool deflate64) {
  BitWriter bw;
  bw.Put(1, 1);
  bw.Put(1, 2);
  Probe probe{nullptr, static_cast<std::uint16_t>(deflate64 ? 9 : 8), {}, {}};
  if (first) {
    PutMatch(bw, 10, true, deflate64);
    probe.expected = Bytes(10, 0);
  } else {
    PutFixed(bw, 'a');
    PutFixed(bw, 'b');
    PutMatch(bw, 6, false, deflate64);
    PutMatch(bw, 10, true, deflate64);
    probe.expected = {'a', 'b', 0, 0, 'a', 'b', 0, 0};
    probe.expected.resize(probe.expected.size() + 10, 0);
  }
  PutFixed(bw, 256);
  probe.packed = bw.bytes();
  probe.name = first ? (deflate64 ? "Deflate64, farthest first" : "deflate, farthest first")
                     : (deflate64 ? "Deflate64, across the start" : "deflate, across the start");
  return probe;
}

TEST(MemberDecoderTest, MatchesBeforeTheStartReadZerosWhateverTheMemoryHeldBefore) {
  const test::ScratchDir scratch;
  const std::string path = (scratch.path() / "probes.zip").string();
  // 300 KiB of 'x' fill a deflated member's window and input block.
  const Bytes filling(300 << 10, 'x');
  std::vector<Probe> probes;
  for (const bool deflate64 : {false, true})
    for (const bool first : {true, false}) probes.push_back(MakeProbe(first, deflate64));
  test::ZipBuilder zip;
  zip.AddDeflated("filling.txt", filling, 1);
  for (const Probe& probe : probes) zip.AddPacked(probe.name, probe.method, probe.packed, probe.expected);
  zip.WriteTo(path);
  auto opened = platform::File::OpenRead(path);
  ASSERT_TRUE(opened.ok());
  const Archive archive = ReadArchive(opened.value);
  ASSERT_EQ(archive.members.size(), probes.size() + 1);

  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(probes[i].name);
    // Twice: the first one's buffers may come fresh from the system, zeroed.
    for (int round = 0; round < 2; ++round) {
      Collecting filled;
      ASSERT_TRUE(DecodeMember(archive.members[0], opened.value, filled, {}).ok());
      ASSERT_EQ(filled.bytes_, filling);
    }
    Collecting sink;
    const DecodeResult decoded = DecodeMember(archive.members[i + 1], opened.value, sink, {});
    EXPECT_TRUE(decoded.ok()) << DecodeStatusWords(decoded);
    EXPECT_EQ(sink.bytes_, probes[i].expected);
  }
}

}  // namespace
}  // namespace qv::host_zip
