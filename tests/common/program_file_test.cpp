// The programs' file operations: each failure stops with its code (the DOS
// code, 100 for a short read, 101 for a short write) at the caller's line.
#include "common/program_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::common {
namespace {

namespace fs = std::filesystem;
using qv::test::Bytes;
using qv::test::ScratchDir;
using qv::test::ToBytes;
using qv::test::WriteFileBytes;

struct Stop {
  int code = 0;  // 0: no stop
  std::string location;
};

Stop StopOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const platform::RuntimeError& stop) {
    return {stop.code(), stop.location()};
  }
  return {};
}

std::string Here(int line) { return "tests/common/program_file_test.cpp:" + std::to_string(line); }

TEST(ProgramFile, AFailedOpenOrCreateStopsWithTheDosCodeAtTheCallersLine) {
  ScratchDir dir;
  fs::create_directory("sub");
  Stop stop = StopOf([] { OpenReadOrStop("nincs.txt"); });
  EXPECT_EQ(stop.code, 2);
  EXPECT_EQ(stop.location, Here(__LINE__ - 2));
  EXPECT_EQ(StopOf([] { OpenReadOrStop("nincs\\cikk.txt"); }).code, 3);
  EXPECT_EQ(StopOf([] { OpenReadOrStop("sub"); }).code, 5);
  EXPECT_EQ(StopOf([] { CreateOrStop("sub"); }).code, 5);

  // The data archive is never written through a symlink.
  WriteFileBytes("victim", ToBytes("untouched"));
  fs::create_symlink(dir.path() / "victim", "link");
  EXPECT_EQ(StopOf([] { CreateOrStop("link", platform::CreateMode::kNoSymlinks); }).code, 5);
  EXPECT_EQ(qv::test::ReadFileBytes("victim"), ToBytes("untouched"));
}

TEST(ProgramFile, ReadOrStopGivesAShortCountAndReadAllOrStopStopsWith100) {
  ScratchDir dir;
  WriteFileBytes("harom.bin", ToBytes("abc"));
  platform::File file = OpenReadOrStop("HAROM.BIN");
  EXPECT_EQ(SizeOrStop(file), 3);
  Bytes buffer(5);
  EXPECT_EQ(ReadOrStop(file, buffer), 3u);
  EXPECT_EQ(ReadOrStop(file, buffer), 0u);
  CloseOrStop(file);

  file = OpenReadOrStop("harom.bin");
  Bytes exact(3);
  ReadAllOrStop(file, exact);
  EXPECT_EQ(exact, ToBytes("abc"));
  file = OpenReadOrStop("harom.bin");
  Stop stop = StopOf([&] { ReadAllOrStop(file, buffer); });
  EXPECT_EQ(stop.code, platform::kErrorShortRead);
  EXPECT_EQ(stop.location, Here(__LINE__ - 2));
}

TEST(ProgramFile, AShortWriteStopsWith101) {
  ScratchDir dir;
  platform::File file = CreateOrStop("ki.bin");
  WriteAllOrStop(file, ToBytes("egesz"));
  platform::ArmShortWrite(1, 2);
  Stop stop = StopOf([&] { WriteAllOrStop(file, ToBytes("csonka")); });
  platform::ArmShortWrite(0, 0);
  EXPECT_EQ(stop.code, platform::kErrorShortWrite);
  EXPECT_EQ(stop.location, Here(__LINE__ - 3));
  CloseOrStop(file);
  EXPECT_EQ(qv::test::ReadFileBytes("ki.bin"), ToBytes("egeszcs"));
}

TEST(ProgramFile, ACloseOrSizeOfAClosedFileStopsWithInvalidHandle) {
  ScratchDir dir;
  platform::File file = CreateOrStop("ki.bin");
  CloseOrStop(file);
  EXPECT_EQ(StopOf([&] { CloseOrStop(file); }).code, 6);
  EXPECT_EQ(StopOf([&] { SizeOrStop(file); }).code, 6);
  EXPECT_TRUE(FilePresent("KI.BIN"));
  EXPECT_FALSE(FilePresent("nincs.bin"));
}

}  // namespace
}  // namespace qv::common
