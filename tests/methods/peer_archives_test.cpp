// Members written by the peers that Debian ships — Info-ZIP zip, Python's
// zipfile, 7-Zip — decoded through DecodeMember (or, for the archive
// library's own methods under encryption, through OpenMemberData and zlib),
// each compared with the original bytes, with the CRC the archive stores
// and with what `7z x -so` or `unzip -p` writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "methods/local_header_walk.h"
#include "methods/member_decoder.h"
#include "tests/methods/archive_entries.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::test {
namespace {

using methods::DecodeStatus;

// Text with long repeats and bytes with short ones, large enough for
// several blocks and buffer refills, and an empty file.
struct Originals {
  Bytes text;
  Bytes binary;
};

Originals MakeOriginals() {
  Originals o;
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    text += "Line " + std::to_string(i * 7919 % 1000) + ": a lemezujsag cikkei, kepei es zeneje.\n";
  }
  o.text = ToBytes(text);
  std::uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    o.binary.push_back(static_cast<std::uint8_t>((x >> 16) % 40 + (i % 1000 < 500 ? 0 : 100)));
  }
  return o;
}

class PeerArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    originals_ = MakeOriginals();
    WriteFileBytes("text.txt", originals_.text);
    WriteFileBytes("binary.bin", originals_.binary);
    WriteFileBytes("empty.txt", {});
  }
  const Bytes& Original(const std::string& name) const {
    static const Bytes kEmpty;
    return name == "text.txt" ? originals_.text : name == "binary.bin" ? originals_.binary : kEmpty;
  }
  // Every member of `archive` decodes to its original, matching its CRC.
  void ExpectAllDecode(const std::string& archive, std::uint16_t method,
                       const std::optional<std::string>& password = std::nullopt) {
    const Bytes zip = ReadFileBytes(archive);
    const auto entries = ReadEntries(zip);
    ASSERT_EQ(entries.size(), 3u) << archive;
    for (const ArchiveEntry& e : entries) {
      SCOPED_TRACE(archive + " " + e.name);
      const Decoded d = Decode(zip, e, password);
      ASSERT_TRUE(d.result.ok()) << d.result.detail;
      EXPECT_EQ(d.data, Original(e.name));
      if (d.result.crc_applies) {
        EXPECT_EQ(ZlibCrc32(d.data), e.coding.crc);
      }
      if (!Original(e.name).empty() && password) {
        EXPECT_NE(e.coding.flags & 1, 0);
      }
      if (!Original(e.name).empty() && !password) {
        EXPECT_EQ(e.coding.method, method);
      }
    }
  }

  ScratchDir scratch_;
  Originals originals_;
};

TEST_F(PeerArchives, InfoZipBzip2) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  ASSERT_EQ(Shell("zip -Z bzip2 a.zip text.txt binary.bin empty.txt"), 0);
  ExpectAllDecode("a.zip", 12);
  if (HaveProgram("unzip")) {
    const Bytes zip = ReadFileBytes("a.zip");
    EXPECT_EQ(Decode(zip, EntryNamed(ReadEntries(zip), "binary.bin")).data, ShellOutput("unzip -p a.zip binary.bin"));
  }
}

// An Info-ZIP archive cut inside its second member: the first decodes from
// its local header alone, the second is named as lost.
TEST_F(PeerArchives, InfoZipArchiveCutShort) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  ASSERT_EQ(Shell("zip -Z bzip2 a.zip text.txt binary.bin"), 0);
  const Bytes zip = ReadFileBytes("a.zip");
  const auto entries = ReadEntries(zip);
  const ArchiveEntry& second = EntryNamed(entries, "binary.bin");
  const Bytes cut(zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(second.coding.data_offset + 1000));
  methods::MemorySource source(cut);
  const auto walk = methods::WalkLocalHeaders(source, cut.size());
  EXPECT_EQ(walk.end, methods::WalkEnd::kCut);
  ASSERT_EQ(walk.members.size(), 2u);
  EXPECT_TRUE(walk.members[0].whole);
  EXPECT_FALSE(walk.members[1].whole);
  EXPECT_EQ(walk.members[1].name, "binary.bin");
  BytesSink sink;
  ASSERT_TRUE(methods::DecodeMember(methods::CodingOf(walk.members[0]), source, sink).ok());
  EXPECT_EQ(sink.data, originals_.text);
  EXPECT_EQ(ZlibCrc32(sink.data), walk.members[0].crc);
}

TEST_F(PeerArchives, PythonZipfileLzmaAndBzip2) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  for (const auto& [kind, method] : {std::pair{"ZIP_LZMA", 14}, std::pair{"ZIP_BZIP2", 12}}) {
    const std::string archive = std::string(kind) + ".zip";
    ASSERT_EQ(Shell("python3 -c \"import zipfile; z = zipfile.ZipFile('" + archive + "', 'w', zipfile." + kind +
                    "); [z.write(n) for n in ('text.txt', 'binary.bin', 'empty.txt')]; z.close()\""),
              0);
    ExpectAllDecode(archive, static_cast<std::uint16_t>(method));
  }
}

TEST_F(PeerArchives, SevenZipMethods) {
  if (!HaveProgram("7z")) GTEST_SKIP() << "7z missing";
  for (const auto& [name, method] : {std::pair{"BZip2", 12}, std::pair{"LZMA", 14}, std::pair{"XZ", 95}}) {
    const std::string archive = std::string(name) + ".zip";
    ASSERT_EQ(Shell("7z a -tzip -mm=" + std::string(name) + " " + archive + " text.txt binary.bin empty.txt"), 0);
    ExpectAllDecode(archive, static_cast<std::uint16_t>(method));
    const Bytes zip = ReadFileBytes(archive);
    EXPECT_EQ(Decode(zip, EntryNamed(ReadEntries(zip), "text.txt")).data, ShellOutput("7z x -so " + archive + " text.txt"));
  }
}

// The members of the archive library's own methods under encryption come
// out of OpenMemberData decrypted; zlib inflates them here.
Bytes InflatePlain(const Bytes& zip, const ArchiveEntry& e, const std::string& password, methods::DecodeResult& finish) {
  methods::MemorySource source(zip);
  methods::PlainData plain;
  const methods::DecodeResult opened = methods::OpenMemberData(e.coding, source, password, plain);
  EXPECT_TRUE(opened.ok()) << opened.detail;
  if (!opened.ok()) return {};
  Bytes packed(1 << 16), out;
  z_stream z{};
  inflateInit2(&z, -15);
  int rc = Z_OK;
  while (rc == Z_OK) {
    const std::size_t n = plain.reader->Read(packed);
    if (n == 0) break;
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(n);
    while (z.avail_in > 0 && rc == Z_OK) {
      std::uint8_t buffer[65536];
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = inflate(&z, Z_NO_FLUSH);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
  }
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  finish = plain.Finish();
  return out;
}

// Many wrong passwords: every one is refused, by the check bytes before any
// output (traditional encryption lets 1 in 256 pass them; the CRC then
// catches it).
void ExpectWrongPasswordsRefused(const Bytes& zip, const ArchiveEntry& e, int allowed_past_check) {
  int past_check = 0;
  for (int i = 0; i < 40; ++i) {
    const Decoded d = Decode(zip, e, "wrong" + std::to_string(i));
    if (d.result.status == DecodeStatus::kWrongPassword) {
      EXPECT_TRUE(d.data.empty());
      continue;
    }
    ++past_check;
    EXPECT_FALSE(d.result.ok() && ZlibCrc32(d.data) == e.coding.crc) << "a wrong password decoded";
  }
  EXPECT_LE(past_check, allowed_past_check);
}

TEST_F(PeerArchives, InfoZipTraditionalEncryption) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "Info-ZIP zip missing";
  ASSERT_EQ(Shell("zip -P s3cret -0 stored.zip text.txt binary.bin empty.txt"), 0);
  ExpectAllDecode("stored.zip", 0, "s3cret");
  const Bytes stored = ReadFileBytes("stored.zip");
  const auto stored_entries = ReadEntries(stored);
  EXPECT_EQ(Decode(stored, EntryNamed(stored_entries, "text.txt")).result.status, DecodeStatus::kNeedPassword);
  ExpectWrongPasswordsRefused(stored, EntryNamed(stored_entries, "text.txt"), 3);

  ASSERT_EQ(Shell("zip -P s3cret deflated.zip text.txt binary.bin"), 0);
  const Bytes zip = ReadFileBytes("deflated.zip");
  for (const ArchiveEntry& e : ReadEntries(zip)) {
    methods::DecodeResult finish;
    EXPECT_EQ(InflatePlain(zip, e, "s3cret", finish), Original(e.name)) << e.name;
    EXPECT_TRUE(finish.ok());
  }
  if (HaveProgram("unzip")) {
    const Decoded d = Decode(stored, EntryNamed(stored_entries, "binary.bin"), "s3cret");
    EXPECT_EQ(d.data, ShellOutput("unzip -P s3cret -p stored.zip binary.bin"));
  }
}

TEST_F(PeerArchives, SevenZipEncryptions) {
  if (!HaveProgram("7z")) GTEST_SKIP() << "7z missing";
  for (const std::string em : {"AES128", "AES192", "AES256", "ZipCrypto"}) {
    SCOPED_TRACE(em);
    // BZip2 under the encryption goes through DecodeMember whole; Deflate
    // through OpenMemberData.
    const std::string bz = em + "_bzip2.zip", deflated = em + "_deflate.zip";
    ASSERT_EQ(Shell("7z a -tzip -mm=BZip2 -mem=" + em + " -pPa55 " + bz + " text.txt binary.bin empty.txt"), 0);
    ExpectAllDecode(bz, 99, "Pa55");
    const Bytes zip = ReadFileBytes(bz);
    const auto entries = ReadEntries(zip);
    const ArchiveEntry& text = EntryNamed(entries, "text.txt");
    EXPECT_EQ(text.coding.method, em == "ZipCrypto" ? 12 : 99);
    ExpectWrongPasswordsRefused(zip, text, em == "ZipCrypto" ? 3 : 0);
    EXPECT_EQ(Decode(zip, text, "Pa55").data, ShellOutput("7z x -so -pPa55 " + bz + " text.txt"));

    ASSERT_EQ(Shell("7z a -tzip -mem=" + em + " -pPa55 " + deflated + " text.txt binary.bin"), 0);
    const Bytes dzip = ReadFileBytes(deflated);
    for (const ArchiveEntry& e : ReadEntries(dzip)) {
      methods::DecodeResult finish;
      EXPECT_EQ(InflatePlain(dzip, e, "Pa55", finish), Original(e.name)) << e.name;
      EXPECT_TRUE(finish.ok()) << finish.detail;
    }
  }
}

TEST_F(PeerArchives, AesAuthenticationCodeCatchesAChangedByte) {
  if (!HaveProgram("7z")) GTEST_SKIP() << "7z missing";
  ASSERT_EQ(Shell("7z a -tzip -mm=Copy -mem=AES256 -pPa55 a.zip text.txt"), 0);
  Bytes zip = ReadFileBytes("a.zip");
  const auto entries = ReadEntries(zip);
  const ArchiveEntry& e = entries.at(0);
  // A byte in the middle of the encrypted data: stored, so the output
  // changes in one byte and only the code can tell.
  zip.at(e.coding.data_offset + e.coding.compressed_size / 2) ^= 0x20;
  const Decoded d = Decode(zip, e, "Pa55");
  EXPECT_EQ(d.result.status, DecodeStatus::kDamaged);
  EXPECT_NE(d.result.detail.find("authentication"), std::string::npos) << d.result.detail;
}

// PPMd at several orders and memory sizes; 1 MiB with these inputs makes
// the model fill up and be restarted (7z writes restoration method 0 for
// -mo) or cut off (method 1, which 7z writes for -mx=7 and above), and
// every byte must still come out right.
TEST_F(PeerArchives, SevenZipPpmd) {
  if (!HaveProgram("7z")) GTEST_SKIP() << "7z missing";
  for (const std::string options : {"", "-mx=9", "-mx=1", "-mo=2 -mmem=1m", "-mo=6 -mmem=1m", "-mo=8 -mmem=1m",
                                    "-mo=16 -mmem=2m", "-mx=7 -mmem=1m", "-mx=9 -mmem=1m"}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(Shell("rm -f p.zip && 7z a -tzip -mm=PPMd " + options + " p.zip text.txt binary.bin empty.txt"), 0);
    ExpectAllDecode("p.zip", 98);
  }
  const Bytes zip = ReadFileBytes("p.zip");
  EXPECT_EQ(Decode(zip, EntryNamed(ReadEntries(zip), "binary.bin")).data, ShellOutput("7z x -so p.zip binary.bin"));
}

}  // namespace
}  // namespace qv::test
