// Members built here: Zstandard by libzstd (no Debian tool writes it into a
// ZIP), strong encryption, and damage of every kind a decoder reports —
// cut data, forged headers, sizes that lie either way, a sink that fails.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include "methods/member_decoder.h"
#include "tests/methods/archive_entries.h"
#include "tests/support/zip_builder.h"

namespace qv::test {
namespace {

using methods::DecodeStatus;

Bytes SampleText() {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "Zstandard member " + std::to_string(i % 97) + " of the archive test.\n";
  return ToBytes(s);
}

Bytes Zstd(const Bytes& data, int level) {
  Bytes out(ZSTD_compressBound(data.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level));
  return out;
}

Bytes Bzip2(const Bytes& data) {
  Bytes out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                           reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data())),
                           static_cast<unsigned>(data.size()), 9, 0, 0);
  out.resize(size);
  return out;
}

// One member built into an archive, decoded back.
Decoded BuildAndDecode(ZipBuilder& zip, const std::optional<std::string>& password = std::nullopt) {
  const Bytes archive = zip.Build();
  return Decode(archive, ReadEntries(archive).at(0), password);
}

TEST(BuiltMembers, ZstandardFramesDecode) {
  const Bytes text = SampleText();
  // One frame, two frames one after the other (a writer that flushes), and
  // an empty member.
  Bytes two = Zstd(Bytes(text.begin(), text.begin() + 1000), 3);
  const Bytes second = Zstd(Bytes(text.begin() + 1000, text.end()), 19);
  two.insert(two.end(), second.begin(), second.end());
  for (const auto& [packed, data] : {std::pair{Zstd(text, 3), text}, std::pair{two, text}, std::pair{Zstd({}, 3), Bytes{}}}) {
    ZipBuilder zip;
    zip.AddPacked("z.txt", 93, packed, data);
    const Decoded d = BuildAndDecode(zip);
    ASSERT_TRUE(d.result.ok()) << d.result.detail;
    EXPECT_EQ(d.data, data);
  }
}

TEST(BuiltMembers, DamageIsReportedWithItsCause) {
  const Bytes text = SampleText();
  const Bytes zstd = Zstd(text, 3);
  const Bytes bz = Bzip2(text);
  Bytes bad_bz = bz;
  bad_bz[bad_bz.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    std::uint16_t method;
    Bytes packed;
    std::optional<std::uint32_t> declared_size;
    DecodeStatus status;
    const char* words;
  };
  const Case cases[] = {
      {"zstd cut", 93, Bytes(zstd.begin(), zstd.end() - 7), {}, DecodeStatus::kDamaged, "ends early"},
      {"zstd garbage", 93, ToBytes("not a frame at all"), {}, DecodeStatus::kDamaged, "Zstandard"},
      {"zstd larger than declared", 93, zstd, 100, DecodeStatus::kTooMuchData, "more data than the declared size"},
      {"zstd smaller than declared", 93, zstd, static_cast<std::uint32_t>(text.size() + 1), DecodeStatus::kTooLittleData,
       "less data than the declared size"},
      {"bzip2 cut", 12, Bytes(bz.begin(), bz.begin() + static_cast<std::ptrdiff_t>(bz.size() / 2)), {}, DecodeStatus::kDamaged,
       "ends early"},
      {"bzip2 changed byte", 12, bad_bz, {}, DecodeStatus::kDamaged, "bzip2 data error"},
      {"lzma header cut", 14, ToBytes("\x09\x14"), {}, DecodeStatus::kDamaged, "LZMA header ends early"},
      {"lzma properties size", 14, ToBytes(std::string("\x09\x14\x06\x00\x5d\x00\x00\x01\x00\x00", 10)), {},
       DecodeStatus::kDamaged, "not 5 bytes"},
      {"xz garbage", 95, ToBytes("\xfd" "7zXZ\0 nothing more"), {}, DecodeStatus::kDamaged, "XZ"},
      {"stored larger than declared", 0, text, 10, DecodeStatus::kTooMuchData, "more data than the declared size"},
      {"deflate is not ours", 8, ZlibDeflate(text), {}, DecodeStatus::kUnsupportedMethod, "Deflate"},
      {"ppmd header cut", 98, ToBytes("x"), {}, DecodeStatus::kDamaged, "PPMd header ends early"},
      {"ppmd freeze", 98, ToBytes(std::string("\x25\x20\x00\x00\x00\x00", 6)), {}, DecodeStatus::kUnsupportedMethod,
       "PPMd restoration method 2"},
      {"ppmd order 1", 98, ToBytes(std::string("\x00\x00\x00\x00\x00\x00", 6)), {}, DecodeStatus::kDamaged, "order below 2"},
      {"unknown method", 77, ToBytes("xx"), {}, DecodeStatus::kUnsupportedMethod, "method 77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipBuilder zip;
    ZipMember& m = zip.AddPacked("m", c.method, c.packed, text);
    if (c.declared_size) m.central_size = *c.declared_size;
    const Decoded d = BuildAndDecode(zip);
    EXPECT_EQ(d.result.status, c.status);
    EXPECT_NE(DecodeWords(d.result).find(c.words), std::string::npos) << DecodeWords(d.result);
    if (c.declared_size) {
      EXPECT_LE(d.data.size(), *c.declared_size);
    }
  }
}

TEST(BuiltMembers, AnLzmaDictionaryOfGigabytesIsRefusedWhenNoSizeBoundsIt) {
  // LZMA SDK version, properties size 5, lc/lp/pb 0x5D, a dictionary of
  // 0xF0FFFFFF bytes, then data; the size unknown, as for a data
  // descriptor's member that the local-header walk found.
  const Bytes packed = ToBytes(std::string("\x09\x14\x05\x00\x5d\xff\xff\xff\xf0" "\x00\x10\x20\x30", 13));
  methods::MemberCoding coding;
  coding.method = 14;
  coding.compressed_size = packed.size();
  methods::MemorySource source(packed);
  BytesSink sink;
  const auto result = methods::DecodeMember(coding, source, sink);
  EXPECT_EQ(result.status, DecodeStatus::kDamaged);
  EXPECT_EQ(result.detail, "LZMA needs too much memory");
  EXPECT_TRUE(sink.data.empty());
}

TEST(BuiltMembers, StrongEncryptionIsNamedAndRefused) {
  // Flag bit 6 with bit 0; and bit 0 with the 0x0017 strong-encryption
  // header field (the form without bit 6 that some writers use).
  for (const auto& [flags, extra] : {std::pair{0x41, std::string()}, std::pair{0x01, std::string("\x17\x00\x02\x00\x01\x02", 6)}}) {
    ZipBuilder zip;
    ZipMember& m = zip.AddPacked("secret.txt", 8, ToBytes("0123456789abcdef"), ToBytes("x"));
    m.flags = static_cast<std::uint16_t>(flags);
    m.local_extra = extra;
    const Decoded d = BuildAndDecode(zip, std::string("any"));
    EXPECT_EQ(d.result.status, DecodeStatus::kUnsupportedEncryption);
    EXPECT_EQ(d.result.detail, "PKWARE strong encryption");
  }
}

TEST(BuiltMembers, EncryptedMembersShorterThanTheirHeaders) {
  ZipBuilder traditional;
  traditional.AddPacked("t", 0, ToBytes("12345"), ToBytes("x")).flags = 1;
  EXPECT_EQ(BuildAndDecode(traditional, std::string("pw")).result.detail, "the encryption header ends early");

  ZipBuilder aes;
  ZipMember& m = aes.AddPacked("a", 99, ToBytes("0123456789"), ToBytes("x"));
  m.flags = 1;
  m.local_extra = std::string("\x01\x99\x07\x00\x02\x00" "AE\x03\x00\x00", 11);
  EXPECT_EQ(BuildAndDecode(aes, std::string("pw")).result.detail, "the WinZip AES data ends early");
  m.local_extra = std::string("\x01\x99\x07\x00\x02\x00" "AX\x03\x00\x00", 11);
  EXPECT_EQ(BuildAndDecode(aes, std::string("pw")).result.detail, "WinZip AES without a valid 0x9901 field");
}

class FailingSink final : public methods::ByteSink {
 public:
  bool Write(std::span<const std::uint8_t>) override { return false; }
};

TEST(BuiltMembers, ASinkThatFailsStopsTheDecoder) {
  const Bytes text = SampleText();
  ZipBuilder zip;
  zip.AddPacked("z", 93, Zstd(text, 3), text);
  const Bytes archive = zip.Build();
  methods::MemorySource source(archive);
  FailingSink sink;
  EXPECT_EQ(methods::DecodeMember(ReadEntries(archive).at(0).coding, source, sink).status, DecodeStatus::kWriteFailed);
}

}  // namespace
}  // namespace qv::test
