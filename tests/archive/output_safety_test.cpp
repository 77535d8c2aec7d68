// The reader's outputs are created below the target directory's descriptor
// (a folder swapped for a symlink after the reader's checks takes no write
// outside) and never grow beyond the member's stated size (the CRC check
// then fails the member).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "platform/beneath.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::archive {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ZipBuilder;

void SwapSubForSymlink(std::string_view) {
  platform::SetBeneathOpenHook(nullptr);
  fs::rename("out/sub", "out/sub.real");
  fs::create_directory_symlink(fs::absolute("outside"), "out/sub");
}

TEST(ReaderOutputSafety, AFolderSwappedAfterTheChecksTakesNoWriteOutside) {
  test::ScratchDir scratch;
  fs::create_directories("out/sub");
  fs::create_directories("outside");
  ZipBuilder zip;
  zip.Add("sub/x.txt", "payload");
  zip.WriteTo("a.zip");
  ResetArchiveReader();
  platform::SetBeneathOpenHook(&SwapSubForSymlink);
  const ArchiveResult rc = ExtractFromArchive("a.zip", "out\\", "");
  platform::SetBeneathOpenHook(nullptr);
  EXPECT_EQ(rc, 0);  // the member failed (-2): none extracted
  EXPECT_TRUE(fs::is_symlink("out/sub"));
  EXPECT_TRUE(fs::is_empty("outside"));
}

std::int64_t g_bytes_written = 0;
void CountWrites(std::int32_t code, ExtractReport& report) {
  if (report.status == kReportProgress) g_bytes_written += code;
}

// Deflated data of 1 MiB under a stated size of 5 bytes, the CRC of the
// first 5: the write stops at 5 and the member fails with -1.
TEST(ReaderOutputSafety, NoMemberIsWrittenBeyondItsStatedSize) {
  test::ScratchDir scratch;
  const Bytes big(1 << 20, 'z');
  ZipBuilder zip;
  test::ZipMember& m = zip.AddDeflated("bomb.txt", big);
  m.central_size = 5;
  m.local_size = 5;
  m.crc = test::ZlibCrc32(Bytes(5, 'z'));
  zip.Add("after.txt", "still read");
  zip.WriteTo("bomb.zip");
  ResetArchiveReader();
  SetContinueAfterFailure(true);
  g_bytes_written = 0;
  const ArchiveResult rc = ExtractFromArchiveWith("bomb.zip", "out\\", "", &CountWrites, nullptr);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(g_bytes_written, 5 + static_cast<std::int64_t>(std::string("still read").size()));
  EXPECT_FALSE(fs::exists("out/bomb.txt"));
  EXPECT_TRUE(fs::exists("out/after.txt"));
}

}  // namespace
}  // namespace qv::archive
