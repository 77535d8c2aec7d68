// Deflate64: hand-made blocks for what sets it apart from deflate (the 64 KiB
// window, length code 285 with 16 extra bits, distance codes 30 and 31), and
// 7-Zip's Deflate64 members, which Info-ZIP unzip reads the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/zip/records.h"
#include "decoder_harness.h"
#include "tests/support/scratch_dir.h"

namespace qv::archive {
namespace {

using test::BitWriter;
using test::Bytes;
using test::Decode;
using test::Method;

void PutFixed(BitWriter& bw, unsigned sym) {
  if (sym < 144)
    bw.PutCode(0x30 + sym, 8);
  else if (sym < 256)
    bw.PutCode(0x190 + sym - 144, 9);
  else if (sym < 280)
    bw.PutCode(sym - 256, 7);
  else
    bw.PutCode(0xC0 + sym - 280, 8);
}

TEST(Inflate64, LongLengthsAndFarDistances) {
  BitWriter bw;
  bw.Put(1, 1);
  bw.Put(1, 2);  // fixed codes
  for (char c : std::string("bca")) PutFixed(bw, static_cast<unsigned char>(c));
  PutFixed(bw, 285);  // 3 + 65530 bytes from 1 back
  bw.Put(65530, 16);
  bw.PutCode(0, 5);
  PutFixed(bw, 257);  // 3 bytes from 65536 back: the start
  bw.PutCode(31, 5);
  bw.Put(16383, 14);
  PutFixed(bw, 258);  // 4 bytes from 32769 back
  bw.PutCode(30, 5);
  bw.Put(0, 14);
  PutFixed(bw, 285);  // 65538 bytes from 65536 back: the whole window again
  bw.Put(65535, 16);
  bw.PutCode(31, 5);
  bw.Put(16383, 14);
  PutFixed(bw, 256);

  std::string expected = "bca" + std::string(65533, 'a') + "bca" + "aaaa";
  expected += expected.substr(expected.size() - 65536, 65536);
  expected += expected.substr(expected.size() - 65536, 2);
  auto d = Decode(Method::kInflate64, bw.bytes());
  ASSERT_EQ(d.rc, 0);
  ASSERT_EQ(d.output.size(), expected.size());
  EXPECT_TRUE(d.output == test::ToBytes(expected));
  EXPECT_EQ(d.progress, (std::vector<std::int64_t>{65536, 65536, static_cast<std::int64_t>(expected.size()) - 131072}));
  // Deflate proper reads code 285 as 258 bytes without extra bits.
  EXPECT_FALSE(Decode(Method::kInflate, bw.bytes()).output == test::ToBytes(expected));
}

// What a tool writes to the ZIP archive: the local header's method and the
// member's packed bytes.
struct Member {
  std::uint16_t method = 0;
  Bytes packed;
};

Member FirstMember(const Bytes& zip) {
  Member m;
  const std::optional<zip::LocalHeader> header = zip::ParseLocalHeader(zip);
  if (!header) return m;
  m.method = header->method;
  const std::size_t size = header->packed_size;
  const std::size_t start = header->length();
  if ((header->flags & zip::kFlagDescriptor) != 0 || start + size > zip.size()) return m;
  m.packed.assign(zip.begin() + static_cast<std::ptrdiff_t>(start),
                  zip.begin() + static_cast<std::ptrdiff_t>(start + size));
  return m;
}

Bytes CommandOutput(const std::string& command) {
  Bytes out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

TEST(Inflate64, SevenZipMembersDecodeAsUnzipReadsThem) {
  if (std::system("command -v 7z >/dev/null 2>&1 && command -v unzip >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "7z or unzip is not installed";
  test::ScratchDir scratch;
  // Far repeats (distance codes 30 and 31), long runs (code 285) and
  // several windows.
  Bytes far = test::SampleBinary(50000, 3);
  const Bytes gap = test::SampleText(12000, 5);
  far.insert(far.end(), gap.begin(), gap.end());
  far.insert(far.end(), far.begin(), far.begin() + 50000);
  far.insert(far.end(), 300000, 0);
  const Bytes more = test::SampleBinary(100000, 7);
  far.insert(far.end(), more.begin(), more.end());
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {{"text", test::SampleText(400000, 11)}, {"far", far}};
  for (const auto& c : cases) {
    std::filesystem::remove("m.zip");
    test::WriteFileBytes("m.bin", c.data);
    ASSERT_EQ(std::system("7z a -tzip -mm=Deflate64 -mx=9 m.zip m.bin >/dev/null"), 0) << c.name;
    const Member m = FirstMember(test::ReadFileBytes("m.zip"));
    ASSERT_EQ(m.method, 9) << c.name;
    ASSERT_TRUE(CommandOutput("unzip -p m.zip m.bin") == c.data) << c.name;
    auto d = Decode(Method::kInflate64, m.packed);
    ASSERT_EQ(d.rc, 0) << c.name;
    ASSERT_TRUE(d.output == c.data) << c.name;
    EXPECT_EQ(d.crc, test::ZlibCrc32(c.data)) << c.name;
    // The far repeats are beyond deflate's reach.
    if (&c.data == &cases[1].data) {
      EXPECT_FALSE(Decode(Method::kInflate, m.packed).output == c.data);
    }
  }
}

}  // namespace
}  // namespace qv::archive
