// quenvora.dat -> c:\quenvora.tmp: sizes around the 65520-byte pass, the
// round trip, the key taken from the archive start, the stops (missing data
// file, refused drive C:, short writes) and DeleteFile.
#include "common/data_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/runtime_error.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::common {
namespace {

namespace fs = std::filesystem;
using qv::test::Bytes;
using qv::test::ReadFileBytes;
using qv::test::ScratchDir;
using qv::test::ToBytes;
using qv::test::WriteFileBytes;

constexpr std::size_t kBlock = kDescrambleBlockBytes;

// A plain archive's bytes: a local header signature, then noise.
Bytes PlainArchive(std::size_t size, unsigned seed = 1) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::uint8_t signature[4] = {'P', 'K', 3, 4};
  for (std::size_t i = 0; i < size && i < 4; ++i) bytes[i] = signature[i];
  return bytes;
}

Bytes Scrambled(Bytes bytes, std::uint8_t key) {
  for (std::uint8_t& b : bytes) b ^= key;
  return bytes;
}

// The stop's code, or 0 when DescrambleDataFile returned.
// The stop's code (0 for none), and its cause in words in *cause.
int DescrambleStopCode(std::string* cause = nullptr) {
  try {
    DescrambleDataFile();
  } catch (const platform::RuntimeError& stop) {
    if (cause != nullptr) *cause = stop.cause();
    return stop.code();
  }
  return 0;
}

TEST(DescrambleDataFile, RestoresThePlainArchiveAtEverySizeAroundThePass) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, kBlock - 1, kBlock,
                           kBlock + 1, 2 * kBlock, 3 * kBlock + 7}) {
    ScratchDir dir;
    const Bytes plain = PlainArchive(size);
    WriteFileBytes(kDataFileName, Scrambled(plain, kScrambleKey));
    ASSERT_EQ(DescrambleStopCode(), 0) << size;
    EXPECT_EQ(ReadFileBytes(dir.drive_c() / "quenvora.tmp"), plain) << size;
  }
}

TEST(DescrambleDataFile, ScramblingTheArchiveAgainGivesTheDataFileBack) {
  ScratchDir dir;
  const Bytes data_file = Scrambled(PlainArchive(2 * kBlock + 100, 7), kScrambleKey);
  WriteFileBytes(kDataFileName, data_file);
  ASSERT_EQ(DescrambleStopCode(), 0);
  Bytes archive = ReadFileBytes(dir.drive_c() / "quenvora.tmp");
  XorBuffer(archive, kScrambleKey);
  EXPECT_EQ(archive, data_file);
}

TEST(DescrambleDataFile, TakesTheKeyUnderWhichTheFileStartsAsAZipArchive) {
  struct Case {
    const char* what;
    Bytes data_file;
    Bytes expected;
  };
  const Bytes zip = PlainArchive(kBlock + 333, 3);
  Bytes noise = PlainArchive(5000, 4);
  noise[1] = noise[0];  // equal first bytes read "PK" under no key
  Bytes short_zip = {'P' ^ 0x5C, 'K' ^ 0x5C, 3 ^ 0x5C};  // three bytes only: the fixed key
  Case cases[] = {
      {"our own key", Scrambled(zip, kScrambleKey), zip},
      {"another key", Scrambled(zip, 0x5C), zip},
      {"key 0, a plain archive", zip, zip},
      {"no ZIP under any key", noise, Scrambled(noise, kScrambleKey)},
      {"too short to tell", short_zip, Scrambled(short_zip, kScrambleKey)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes(kDataFileName, c.data_file);
    ASSERT_EQ(DescrambleStopCode(), 0) << c.what;
    EXPECT_EQ(ReadFileBytes(dir.drive_c() / "quenvora.tmp"), c.expected) << c.what;
  }
}

TEST(KeyFromArchiveStart, NamesOnlyAnotherKeyThatGivesTheLocalHeaderSignature) {
  const Bytes zip = PlainArchive(16);
  EXPECT_EQ(KeyFromArchiveStart(Scrambled(zip, 0x5C)), std::optional<std::uint8_t>(0x5C));
  EXPECT_EQ(KeyFromArchiveStart(zip), std::optional<std::uint8_t>(0));
  EXPECT_EQ(KeyFromArchiveStart(Scrambled(zip, kScrambleKey)), std::nullopt);
  Bytes near_miss = Scrambled(zip, 0x5C);
  EXPECT_EQ(KeyFromArchiveStart(std::span(near_miss).first(3)), std::nullopt);
  near_miss[3] ^= 1;  // "PK" 3 5
  EXPECT_EQ(KeyFromArchiveStart(near_miss), std::nullopt);
}

TEST(DescrambleDataFile, MissingDataFileLeavesAnEmptyArchiveAndStopsWith2) {
  ScratchDir dir;
  WriteFileBytes(dir.drive_c() / "quenvora.tmp", ToBytes("an older, longer archive"));
  std::string cause;
  EXPECT_EQ(DescrambleStopCode(&cause), 2);
  EXPECT_EQ(cause, "no issue here: quenvora.dat is not in " + fs::current_path().string());
  ASSERT_TRUE(fs::exists(dir.drive_c() / "quenvora.tmp"));
  EXPECT_EQ(fs::file_size(dir.drive_c() / "quenvora.tmp"), 0u);
}

TEST(DescrambleDataFile, StopsWithTheDosCodeAndTheRepositoryLocation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The scratch directory lives inside the child, which removes it before
  // it exits.
  EXPECT_EXIT(
      {
        int code = 0;
        {
          ScratchDir dir;
          code = platform::RunProgram([] {
            DescrambleDataFile();
            return 0;
          });
        }
        std::exit(code);
      },
      ::testing::ExitedWithCode(2),
      "^Runtime error 2 at common/data_file\\.cpp:[0-9]+\n[a-z_]+: no issue here: quenvora\\.dat is not in /[^\n]+\n$");
}

TEST(DescrambleDataFile, StopsBeforeReadingWhenDriveCIsRefusedOrTheArchiveIsASymlink) {
  ScratchDir dir;
  WriteFileBytes(kDataFileName, Scrambled(PlainArchive(100), kScrambleKey));
  fs::create_directory("elsewhere");
  platform::SetDriveCRoot(dir.path() / "link-to-elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "link-to-elsewhere");
  EXPECT_EQ(DescrambleStopCode(), 5);
  EXPECT_FALSE(fs::exists("elsewhere/quenvora.tmp"));

  platform::SetDriveCRoot(dir.drive_c());
  WriteFileBytes("victim", ToBytes("untouched"));
  fs::create_symlink(dir.path() / "victim", dir.drive_c() / "quenvora.tmp");
  EXPECT_EQ(DescrambleStopCode(), 5);
  EXPECT_EQ(ReadFileBytes("victim"), ToBytes("untouched"));
}

TEST(DescrambleDataFile, AShortWriteOfAnyBlockStopsWith101AndSaysTheDiskIsFull) {
  // 3 full blocks and a last one of 7 bytes: writes 1-3 are full, 4 is last.
  struct Case {
    unsigned nth_write;
    std::size_t stored_bytes;
  } cases[] = {{1, 0}, {2, kBlock - 1}, {4, 6}};
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFileBytes(kDataFileName, Scrambled(PlainArchive(3 * kBlock + 7), kScrambleKey));
    platform::ArmShortWrite(c.nth_write, c.stored_bytes);
    std::string cause;
    EXPECT_EQ(DescrambleStopCode(&cause), platform::kErrorShortWrite) << "write " << c.nth_write;
    EXPECT_EQ(cause, "no room for the working copy of the issue in " + dir.drive_c().string() + ": the disk is full");
    platform::ArmShortWrite(0, 0);
  }
}

TEST(DeleteFile, ErasesInAnyCaseAndStopsWithTheDosCode) {
  ScratchDir dir;
  WriteFileBytes("SCRIPT.SS", ToBytes("x"));
  DeleteFile("script.ss");
  EXPECT_FALSE(fs::exists("SCRIPT.SS"));
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"script.ss", 2}, {"nodir\\script.ss", 3}, {"e:\\script.ss", 3}};
  for (const Case& c : cases) {
    try {
      DeleteFile(c.name);
      ADD_FAILURE() << c.name << " did not stop";
    } catch (const platform::RuntimeError& stop) {
      EXPECT_EQ(stop.code(), c.code) << c.name;
    }
  }
}

TEST(XorBuffer, CombinesExactlyTheBytesOfTheSpanAtEveryLengthAndAlignment) {
  Bytes original = PlainArchive(300, 9);
  for (std::size_t offset = 0; offset < 17; ++offset) {
    for (std::size_t length = 0; offset + length <= 280; length += (length < 70 ? 1 : 13)) {
      Bytes data = original;
      XorBuffer(std::span(data).subspan(offset, length), 0x3C);
      for (std::size_t i = 0; i < data.size(); ++i) {
        const bool inside = i >= offset && i < offset + length;
        ASSERT_EQ(data[i], inside ? original[i] ^ 0x3C : original[i]) << offset << "+" << length << " @" << i;
      }
    }
  }
}

}  // namespace
}  // namespace qv::common
