// Files written for the user: an earlier file survives a write that fails
// (or whose data does not reach the disk) as it was, with no temporary
// left; a free name is found without regard to case and never over a file
// of the user's, only over one the same run put there and nobody changed
// since.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "platform/user_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("here/sub");
    ASSERT_TRUE(BeneathFolder::Open("here", false, here_).ok());
  }
  void TearDown() override {
    ArmShortWrite(0, 0);
    ArmFailingCall(FailingCall::kSync, 0, DosError::kNone);
  }

  // A whole file for `name` begun and written, not yet placed.
  UserFile Written(std::string_view name, const std::string& text) {
    UserFile file;
    EXPECT_TRUE(UserFile::Begin(here_, name, file).ok());
    EXPECT_TRUE(file.Write(test::ToBytes(text)).ok());
    return file;
  }
  // Placed under name-n as file entries are; the name it got.
  std::string Placed(std::string_view name, const std::string& text, WrittenFiles* ours) {
    UserFile file = Written(name, text);
    UserFile::Placement placed;
    const BeneathError error =
        file.PlaceUnderFreeName([&](unsigned n) { return NumberedName(name, n); }, 10, ours, placed);
    EXPECT_TRUE(error.ok()) << error.host_errno;
    return placed.name;
  }

  test::ScratchDir scratch_;
  BeneathFolder here_;
};

TEST_F(UserFileTest, GivenEarlierFile_WhenReplaced_ThenItHoldsTheNewBytesUnderItsOwnSpelling) {
  test::WriteFileBytes("here/SAVE.1", test::ToBytes(std::string(5000, 'x')));
  UserFile file = Written("save.1", "new");
  ASSERT_TRUE(file.Replace().ok());
  EXPECT_EQ(Names("here"), (std::vector<std::string>{"SAVE.1", "sub"}));
  EXPECT_EQ(test::ReadFileBytes("here/SAVE.1"), test::ToBytes("new"));
}

TEST_F(UserFileTest, GivenEarlierFile_WhenTheWriteIsStoredShort_ThenItStaysAsItWasAndNoTemporaryIsLeft) {
  const test::Bytes earlier = test::ToBytes("the earlier save\r\n");
  test::WriteFileBytes("here/sub/save.1", earlier);
  {
    UserFile file;
    ASSERT_TRUE(UserFile::Begin(here_, "sub/save.1", file).ok());
    ArmShortWrite(1, 4096);  // the disk fills up
    const BeneathError written = file.Write(test::ToBytes(std::string(10000, 'n')));
    EXPECT_EQ(written.error, DosError::kDiskFull);
    EXPECT_EQ(written.host_errno, ENOSPC);
  }  // given up: never placed
  EXPECT_EQ(Names("here/sub"), std::vector<std::string>{"save.1"});
  EXPECT_EQ(test::ReadFileBytes("here/sub/save.1"), earlier);
}

TEST_F(UserFileTest, GivenSymlinkUnderTheName_WhenReplaced_ThenRefusedAndNeitherItNorItsTargetChanges) {
  test::WriteFileBytes("target.txt", test::ToBytes("keep"));
  fs::create_symlink(fs::absolute("target.txt"), "here/save.1");
  UserFile file = Written("save.1", "new");
  const BeneathError replaced = file.Replace();
  EXPECT_EQ(replaced.error, DosError::kAccessDenied);
  EXPECT_TRUE(fs::is_symlink("here/save.1"));
  EXPECT_EQ(test::ReadFileBytes("target.txt"), test::ToBytes("keep"));
  EXPECT_EQ(Names("here"), (std::vector<std::string>{"save.1", "sub"}));
}

// A failing wait for the disk stands for a power loss before the data got
// there: a synced file is not put in place (the earlier one stays whole,
// whichever way it is placed); an unsynced one never waits.
TEST_F(UserFileTest, GivenSyncThatFails_WhenPlaced_ThenASyncedFileLeavesTheEarlierOneAndAnUnsyncedOneIsPlaced) {
  const test::Bytes earlier = test::ToBytes("the earlier save\r\n");
  struct Case {
    bool synced;
    bool free_name;  // placed by PlaceUnderFreeName over a file of the run's, else by Replace
  };
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.synced ? "synced" : "unsynced") + (c.free_name ? ", free name" : ", replaced"));
    test::WriteFileBytes("here/save.1", earlier);
    WrittenFiles ours;
    ours.Add(*here_.IdentityOf("save.1"));
    UserFile file;
    ASSERT_TRUE(UserFile::Begin(here_, "save.1", file, {.synced = c.synced}).ok());
    ASSERT_TRUE(file.Write(test::ToBytes("new")).ok());
    ArmFailingCall(FailingCall::kSync, 1, DosError::kWriteProtected);
    UserFile::Placement placed;
    const BeneathError error =
        c.free_name ? file.PlaceUnderFreeName([](unsigned) { return std::string("save.1"); }, 1, &ours, placed)
                    : file.Replace();
    EXPECT_EQ(error.error, c.synced ? DosError::kWriteProtected : DosError::kNone);
    EXPECT_EQ(test::ReadFileBytes("here/save.1"), c.synced ? earlier : test::ToBytes("new"));
    EXPECT_EQ(Names("here"), (std::vector<std::string>{"save.1", "sub"}));
    ArmFailingCall(FailingCall::kSync, 0, DosError::kNone);
  }
}

struct FreeNameCase {
  const char* name;
  std::vector<const char*> users_files;  // made before, not by the run
  const char* placed;
};
void PrintTo(const FreeNameCase& c, std::ostream* os) { *os << c.name << " -> " << c.placed; }

class FreeName : public UserFileTest, public ::testing::WithParamInterface<FreeNameCase> {};

TEST_P(FreeName, GivenFilesOfTheUsers_WhenPlaced_ThenTheFirstNameNoneTakesInAnyCase) {
  for (const char* taken : GetParam().users_files) test::WriteFileBytes(fs::path("here") / taken, test::ToBytes("user's"));
  WrittenFiles ours;
  EXPECT_EQ(Placed(GetParam().name, "ours", &ours), GetParam().placed);
  EXPECT_EQ(test::ReadFileBytes(fs::path("here") / GetParam().placed), test::ToBytes("ours"));
  for (const char* taken : GetParam().users_files)
    EXPECT_EQ(test::ReadFileBytes(fs::path("here") / taken), test::ToBytes("user's")) << taken;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeName,
    ::testing::Values(FreeNameCase{"hasznos.txt", {}, "hasznos.txt"},
                      FreeNameCase{"hasznos.txt", {"hasznos.txt"}, "hasznos-1.txt"},
                      FreeNameCase{"hasznos.txt", {"HASZNOS.TXT"}, "hasznos-1.txt"},
                      FreeNameCase{"hasznos.txt", {"Hasznos.txt", "HASZNOS-1.TXT", "hasznos-2.txt"}, "hasznos-3.txt"},
                      FreeNameCase{"sub/README", {"sub/readme"}, "sub/README-1"},
                      FreeNameCase{"sub/.profile", {"sub/.profile"}, "sub/.profile-1"}));

TEST_F(UserFileTest, GivenFileTheRunPlaced_WhenPlacedAgain_ThenReplacedUnlessChangedSince) {
  WrittenFiles ours;
  ASSERT_EQ(Placed("hasznos.txt", "first", &ours), "hasznos.txt");
  EXPECT_EQ(Placed("hasznos.txt", "second", &ours), "hasznos.txt");
  EXPECT_EQ(test::ReadFileBytes("here/hasznos.txt"), test::ToBytes("second"));

  test::WriteFileBytes("here/hasznos.txt", test::ToBytes("the user's edit"));  // now the user's
  EXPECT_EQ(Placed("hasznos.txt", "third", &ours), "hasznos-1.txt");
  EXPECT_EQ(test::ReadFileBytes("here/hasznos.txt"), test::ToBytes("the user's edit"));

  WrittenFiles another_run;
  EXPECT_EQ(Placed("hasznos.txt", "fourth", &another_run), "hasznos-2.txt");
  EXPECT_EQ(Names("here"), (std::vector<std::string>{"hasznos-1.txt", "hasznos-2.txt", "hasznos.txt", "sub"}));
}

TEST_F(UserFileTest, GivenSymlinkOrFolderUnderTheName_WhenPlaced_ThenBesideIt) {
  fs::create_symlink(fs::absolute("nowhere"), "here/shot.png");
  fs::create_directory("here/shot-1.png");
  EXPECT_EQ(Placed("shot.png", "ours", nullptr), "shot-2.png");
  EXPECT_FALSE(fs::exists("nowhere"));
}

TEST_F(UserFileTest, GivenEveryNameTaken_WhenPlaced_ThenEexistAndNoTemporaryIsLeft) {
  test::WriteFileBytes("here/a", test::ToBytes("user's"));
  UserFile file = Written("a", "ours");
  UserFile::Placement placed;
  EXPECT_EQ(file.PlaceUnderFreeName([](unsigned) { return std::string("A"); }, 3, nullptr, placed).host_errno,
            EEXIST);
  EXPECT_EQ(Names("here"), (std::vector<std::string>{"a", "sub"}));
}

TEST(NumberedNameTest, PutsTheNumberBeforeTheExtensionOfTheLastComponent) {
  EXPECT_EQ(NumberedName("hasznos.txt", 0), "hasznos.txt");
  EXPECT_EQ(NumberedName("hasznos.txt", 12), "hasznos-12.txt");
  EXPECT_EQ(NumberedName("archive.tar.gz", 1), "archive.tar-1.gz");
  EXPECT_EQ(NumberedName("dir.d/noext", 1), "dir.d/noext-1");
  EXPECT_EQ(NumberedName(".hidden", 1), ".hidden-1");
}

}  // namespace
}  // namespace qv::platform
