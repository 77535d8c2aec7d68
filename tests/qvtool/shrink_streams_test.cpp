// Tiny shrunk streams with partial clears, decoded by hand from the format:
// 256,2 frees every leaf of the string tree (every code in use that no code
// in use names as its prefix), and freed codes are taken again lowest first.
// Each stream is nine-bit codes; our reader must give the bytes worked out
// here, and so must Info-ZIP unzip where it reads the stream as the format
// does. unzip 6.0 reads some such streams otherwise: its partial clear
// looks only at the codes up to the last one it handed out since the
// previous clear, so leaves above that one stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/support/bit_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"
#include "tool_runner.h"

namespace qv::tools {
namespace {

using test::Bytes;

constexpr unsigned a = 'a', b = 'b', c = 'c';
constexpr unsigned kClear = 256;  // followed by 2: partial clear

struct HandStream {
  const char* name;
  std::vector<unsigned> codes;
  const char* expected;
  bool unzip_agrees;  // Info-ZIP unzip 6.0 gives the same bytes (else it is not asked)
};
// Test names and failures show the stream's name, not its raw bytes.
void PrintTo(const HandStream& s, std::ostream* os) { *os << s.name; }

Bytes Pack(const std::vector<unsigned>& codes) {
  test::BitWriter bits;
  for (unsigned code : codes) bits.Put(code, 9);
  return bits.bytes();
}

std::string ExtractWithOurReader(const Bytes& packed, const std::string& expected) {
  test::ZipBuilder zip;
  zip.AddPacked("m.txt", 1, packed, test::ToBytes(expected));
  zip.WriteTo("hand.zip");
  if (archive::ExtractFromArchive("hand.zip", "out", "") != 1) return "(not extracted)";
  const Bytes got = test::ReadFileBytes("out/m.txt");
  return std::string(got.begin(), got.end());
}

// The worked streams.
//
// Basic: a b 257 a | clear | c 257 258
//   a, b: 257=ab; 257 "ab": 258=ba; a: 259=aba (prefix 257).
//   clear: 257 has the child 259, 258 and 259 are leaves: free 258, 259.
//   c: 258=ac; 257 "ab": 259=ca; 258 "ac".       -> ababacabac
//
// Clear after clear: a a 257 b | clear | clear | b a 257 257
//   a, a: 257=aa; 257 "aa": 258=aa; b: 259=aab (prefix 257).
//   first clear: free 258 and 259 (257 keeps its child 259).
//   second clear: 257 has lost its child: free 257. Free: 257 258 259 260...
//   b: 257=bb; a: 258=ba; 257 "bb": 259=ab; 257 "bb". -> aaaabbabbbb
//   (unzip looks at no code at the second clear, keeps 257 and reads "aa"
//   for it.)
//
// A code above the free list's head: b | clear | c 257 c 259 a | clear | clear | 257
//   b, c: 257=bc; 257 "bc": 258=cb; c: 259=bcc (prefix 257); 259 "bcc":
//   260=cb; a: 261=bcca (prefix 259).
//   first clear: free 258, 260, 261; 257 and 259 stay (children 259, 261).
//   second clear: 259 has lost its child and is freed; 257 still has 259
//   as a child at that moment and stays. (A decoder that looks only at the
//   codes below the head of its free list, 258, frees 257 and keeps 259.)
//   257 "bc".                                     -> bcbccbccabc
const HandStream kStreams[] = {
    {"Basic", {a, b, 257, a, kClear, 2, c, 257, 258}, "ababacabac", true},
    {"ClearAfterClear", {a, a, 257, b, kClear, 2, kClear, 2, b, a, 257, 257}, "aaaabbabbbb", false},
    {"CodeAboveTheHead", {b, kClear, 2, c, 257, c, 259, a, kClear, 2, kClear, 2, 257}, "bcbccbccabc", true},
};

class ShrinkStreamTest : public ::testing::TestWithParam<HandStream> {};

TEST_P(ShrinkStreamTest, OurReaderFollowsTheFormat) {
  const HandStream& stream = GetParam();
  test::ScratchDir scratch;
  const Bytes packed = Pack(stream.codes);
  EXPECT_EQ(ExtractWithOurReader(packed, stream.expected), stream.expected);

  if (!stream.unzip_agrees) return;
  if (test::UnzipPath().empty()) GTEST_SKIP() << "Info-ZIP unzip is not installed";
  EXPECT_EQ(test::UnzipMember("hand.zip", "m.txt"), test::ToBytes(stream.expected));
}

INSTANTIATE_TEST_SUITE_P(HandChecked, ShrinkStreamTest, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<HandStream>& p) { return p.param.name; });

}  // namespace
}  // namespace qv::tools
