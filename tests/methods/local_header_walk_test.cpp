// Archives cut short: the walk over the local headers finds every member
// before the cut (sizes from data descriptors with and without their
// signature), names the member the cut went through, and says where and
// how it stopped; every whole member decodes and matches its CRC.
#include <gtest/gtest.h>
#include <zstd.h>

#include "methods/local_header_walk.h"
#include "tests/methods/archive_entries.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::test {
namespace {

using methods::WalkEnd;

Bytes Zstd(const Bytes& data) {
  Bytes out(ZSTD_compressBound(data.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 5));
  return out;
}

Bytes Text(int lines, const std::string& word) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += word + " " + std::to_string(i) + "\n";
  return ToBytes(s);
}

struct Built {
  Bytes archive;
  std::vector<std::size_t> header_offsets;  // each member's local header, then the directory's start
  std::vector<Bytes> data;
};

// Four members: stored; Zstandard; Zstandard with a signed descriptor;
// stored with an unsigned descriptor (the hardest to find: only the next
// header's signature, or the archive's end, ends it).
Built FourMembers() {
  Built b;
  ZipBuilder zip;
  b.data = {Text(50, "stored"), Text(400, "zstd"), Text(300, "signed"), Text(40, "unsigned")};
  zip.Add("a/stored.txt", b.data[0]);
  zip.AddPacked("b.txt", 93, Zstd(b.data[1]), b.data[1]);
  zip.AddPacked("c.txt", 93, Zstd(b.data[2]), b.data[2]).descriptor = Descriptor::kSigned;
  zip.Add("d.txt", b.data[3]).descriptor = Descriptor::kUnsigned;
  b.archive = zip.Build();
  for (const ArchiveEntry& e : ReadEntries(b.archive)) {
    b.header_offsets.push_back(e.coding.data_offset - 30 - e.name.size() - e.extra.size());
  }
  std::size_t end = b.archive.size() - 22;
  b.header_offsets.push_back(b.archive[end + 16] | b.archive[end + 17] << 8 | b.archive[end + 18] << 16);
  return b;
}

methods::LocalHeaderWalk Walk(const Bytes& archive) {
  methods::MemorySource source(archive);
  return methods::WalkLocalHeaders(source, archive.size());
}

TEST(LocalHeaderWalk, CutsAtEveryKindOfPlace) {
  const Built b = FourMembers();
  const auto& at = b.header_offsets;
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t whole;
    bool a_lost_member;  // a last member that is not whole
    WalkEnd end;
    std::size_t end_offset;
  };
  const Case cases[] = {
      {"whole archive", b.archive.size(), 4, false, WalkEnd::kCentralDirectory, at[4]},
      {"inside the directory", at[4] + 50, 4, false, WalkEnd::kCentralDirectory, at[4]},
      {"right after the last member", at[4], 4, false, WalkEnd::kEndOfArchive, at[4]},
      {"inside an unsigned descriptor", at[4] - 5, 3, true, WalkEnd::kCut, at[3]},
      {"inside a signed member's data", at[2] + 200, 2, true, WalkEnd::kCut, at[2]},
      {"inside a local header's name", at[1] + 32, 1, false, WalkEnd::kCut, at[1]},
      {"inside a local header's fields", at[1] + 10, 1, false, WalkEnd::kCut, at[1]},
      {"inside the first stored member", at[0] + 60, 0, true, WalkEnd::kCut, at[0]},
      {"empty", 0, 0, false, WalkEnd::kEndOfArchive, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes cut(b.archive.begin(), b.archive.begin() + static_cast<std::ptrdiff_t>(c.size));
    const auto walk = Walk(cut);
    EXPECT_EQ(walk.end, c.end);
    EXPECT_EQ(walk.end_offset, c.end_offset);
    ASSERT_EQ(walk.members.size(), c.whole + (c.a_lost_member ? 1 : 0));
    for (std::size_t i = 0; i < walk.members.size(); ++i) {
      const methods::WalkedMember& m = walk.members[i];
      EXPECT_EQ(m.header_offset, at[i]);
      if (!m.whole) {
        EXPECT_EQ(i, c.whole) << "only the last member can be lost";
        continue;
      }
      methods::MemorySource source(cut);
      BytesSink sink;
      const auto result = methods::DecodeMember(methods::CodingOf(m), source, sink);
      ASSERT_TRUE(result.ok()) << m.name << ": " << result.detail;
      EXPECT_EQ(sink.data, b.data[i]) << m.name;
      EXPECT_EQ(ZlibCrc32(sink.data), m.crc) << m.name;
    }
  }
}

TEST(LocalHeaderWalk, BytesThatAreNoHeaderEndTheWalk) {
  Built b = FourMembers();
  Bytes damaged(b.archive.begin(), b.archive.begin() + static_cast<std::ptrdiff_t>(b.header_offsets[2]));
  for (char c : std::string("garbage where a header should be")) damaged.push_back(static_cast<std::uint8_t>(c));
  const auto walk = Walk(damaged);
  EXPECT_EQ(walk.end, WalkEnd::kUnknownBytes);
  EXPECT_EQ(walk.end_offset, b.header_offsets[2]);
  EXPECT_EQ(walk.members.size(), 2u);
}

// Info-ZIP zip writing to a pipe writes a descriptor with its signature
// and a ZIP64 field in the local header: 8-byte sizes in the descriptor.
TEST(LocalHeaderWalk, InfoZipStreamedMembers) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  ScratchDir scratch;
  const Bytes text = Text(5000, "streamed");
  WriteFileBytes("in.txt", text);
  ASSERT_EQ(Shell("cat in.txt | zip -q - - | cat > s.zip"), 0);
  const Bytes zip = ReadFileBytes("s.zip");
  const auto central = ReadEntries(zip);
  // Without the directory: cut just before it.
  std::size_t end = zip.size() - 22;
  const std::size_t directory = zip[end + 16] | zip[end + 17] << 8 | zip[end + 18] << 16;
  const Bytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(directory));
  const auto walk = Walk(cut);
  EXPECT_EQ(walk.end, WalkEnd::kEndOfArchive);
  ASSERT_EQ(walk.members.size(), 1u);
  const methods::WalkedMember& m = walk.members[0];
  EXPECT_EQ(m.name, "-");
  EXPECT_NE(m.flags & 8, 0);
  EXPECT_EQ(m.crc, central[0].coding.crc);
  EXPECT_EQ(m.compressed_size, central[0].coding.compressed_size);
  EXPECT_EQ(m.uncompressed_size, text.size());
  EXPECT_EQ(m.crc, ZlibCrc32(text));
  EXPECT_EQ(m.data_offset, central[0].coding.data_offset);
}

}  // namespace
}  // namespace qv::test
