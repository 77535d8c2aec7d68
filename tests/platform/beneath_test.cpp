// Files below a folder's descriptor: a folder swapped for a symlink between
// a caller's check and the open, or renamed out of the folder while an
// entry is made in it, never takes a write outside, on the openat2 path and
// on the component walk alike; paths longer than PATH_MAX are walked.
#include <gtest/gtest.h>

#include <limits.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/beneath.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// The seam's swap: "target/sub" becomes a symlink to "outside".
void SwapSubForSymlink(std::string_view) {
  SetBeneathOpenHook(nullptr);  // once
  fs::rename("target/sub", "target/sub.real");
  fs::create_directory_symlink(fs::absolute("outside"), "target/sub");
}

class BeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ForceComponentWalk(GetParam());
    fs::create_directories("target/sub");
    fs::create_directories("outside");
    ASSERT_TRUE(BeneathFolder::Open("target", false, folder_).ok());
  }
  void TearDown() override {
    ForceComponentWalk(false);
    SetBeneathOpenHook(nullptr);
  }
  bool OutsideIsEmpty() const { return fs::is_empty("outside"); }

  test::ScratchDir scratch_;
  BeneathFolder folder_;
};

TEST_P(BeneathTest, CreatesFilesAndFoldersBelowTheFolder) {
  ASSERT_TRUE(folder_.MakeFolders("a/b/c").ok());
  File file;
  ASSERT_TRUE(folder_.CreateFile("a/b/c/x.txt", BeneathFolder::CreateKind::kExclusive, file).ok());
  ASSERT_TRUE(file.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("hi"), 2)).ok());
  ASSERT_EQ(file.Close(), DosError::kNone);
  EXPECT_EQ(fs::file_size("target/a/b/c/x.txt"), 2u);
  EXPECT_EQ(folder_.KindOf("a/b/c/x.txt"), EntryKind::kOther);
  EXPECT_EQ(folder_.KindOf("a/b"), EntryKind::kDirectory);

  const BeneathError again = folder_.CreateFile("a/b/c/x.txt", BeneathFolder::CreateKind::kExclusive, file);
  EXPECT_EQ(again.host_errno, EEXIST);
  EXPECT_TRUE(folder_.RemoveFile("a/b/c/x.txt").ok());
  EXPECT_EQ(folder_.KindOf("a/b/c/x.txt"), EntryKind::kMissing);
}

TEST_P(BeneathTest, RefusesSymlinksAndEscapes) {
  fs::create_directory_symlink(fs::absolute("outside"), "target/link");
  fs::create_symlink(fs::absolute("outside") / "file", "target/filelink");
  File file;
  for (const char* path : {"link/x", "../outside/x", "/tmp/x", "filelink"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(folder_.CreateFile(path, BeneathFolder::CreateKind::kReplace, file).ok());
  }
  EXPECT_FALSE(folder_.MakeFolders("link/deeper").ok());
  EXPECT_FALSE(folder_.MakeFolders("../escape").ok());
  EXPECT_TRUE(OutsideIsEmpty());
  EXPECT_FALSE(fs::exists("escape"));
}

TEST_P(BeneathTest, AFolderSwappedBetweenCheckAndOpenIsNotFollowed) {
  ASSERT_EQ(folder_.KindOf("sub"), EntryKind::kDirectory);  // the caller's check
  SetBeneathOpenHook(&SwapSubForSymlink);
  File file;
  const BeneathError created = folder_.CreateFile("sub/x.txt", BeneathFolder::CreateKind::kReplace, file);
  EXPECT_FALSE(created.ok());
  EXPECT_TRUE(created.host_errno == ELOOP || created.host_errno == EXDEV) << created.host_errno;
  EXPECT_TRUE(fs::is_symlink("target/sub"));  // the swap did happen
  EXPECT_TRUE(OutsideIsEmpty());

  SetBeneathOpenHook(nullptr);
  EXPECT_FALSE(folder_.MakeFolders("sub/deeper").ok());
  EXPECT_FALSE(folder_.RemoveFile("sub/x.txt").ok());
  EXPECT_TRUE(OutsideIsEmpty());
}

// Rename replaces a file or a symlink standing at the new name (the link
// itself, its target untouched), never a folder, and takes no path through
// a symlink or out of the folder.
TEST_P(BeneathTest, RenameReplacesTheEntryNeverFollowsOrLeaves) {
  const auto make = [&](const char* path, const char* bytes) {
    File file;
    ASSERT_TRUE(folder_.CreateFile(path, BeneathFolder::CreateKind::kExclusive, file).ok());
    ASSERT_TRUE(file.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), 3)).ok());
    ASSERT_EQ(file.Close(), DosError::kNone);
  };
  make("sub/new", "new");
  fs::create_symlink(fs::absolute("outside") / "victim", "target/sub/link");
  ASSERT_TRUE(folder_.Rename("sub/new", "sub/link").ok());
  EXPECT_FALSE(fs::is_symlink("target/sub/link"));
  EXPECT_EQ(fs::file_size("target/sub/link"), 3u);
  EXPECT_TRUE(OutsideIsEmpty());

  make("sub/other", "oth");
  fs::create_directory("target/sub/folder");
  EXPECT_EQ(folder_.Rename("sub/other", "sub/folder").host_errno, EISDIR);
  fs::create_directory_symlink(fs::absolute("outside"), "target/away");
  for (const char* to : {"away/x", "../outside/x", "sub/.."}) {
    SCOPED_TRACE(to);
    EXPECT_FALSE(folder_.Rename("sub/other", to).ok());
  }
  EXPECT_TRUE(fs::exists("target/sub/other"));
  EXPECT_TRUE(OutsideIsEmpty());
  test::WriteFileBytes("outside/bait", test::ToBytes("bait"));
  EXPECT_FALSE(folder_.Rename("away/bait", "sub/y").ok());
  EXPECT_TRUE(fs::exists("outside/bait"));
  EXPECT_FALSE(fs::exists("target/sub/y"));
}

TEST_P(BeneathTest, RenameWithoutReplacingFailsWhereAnyEntryStands) {
  test::WriteFileBytes("target/sub/new", test::ToBytes("new"));
  test::WriteFileBytes("target/sub/taken", test::ToBytes("old"));
  fs::create_symlink(fs::absolute("outside") / "victim", "target/sub/link");
  for (const char* to : {"sub/taken", "sub/link"}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(folder_.Rename("sub/new", to, BeneathFolder::RenameKind::kNoReplace).host_errno, EEXIST);
  }
  EXPECT_EQ(test::ReadFileBytes("target/sub/taken"), test::ToBytes("old"));
  EXPECT_TRUE(fs::is_symlink("target/sub/link"));
  ASSERT_TRUE(folder_.Rename("sub/new", "sub/free", BeneathFolder::RenameKind::kNoReplace).ok());
  EXPECT_EQ(test::ReadFileBytes("target/sub/free"), test::ToBytes("new"));
  EXPECT_FALSE(fs::exists("target/sub/new"));
  EXPECT_TRUE(OutsideIsEmpty());
}

// The entry that stands for a name in any case: the exact spelling first,
// else the first variant in byte order; never one through a symlink.
TEST_P(BeneathTest, CaseBlindEntryFindsTheSpellingThatStands) {
  test::WriteFileBytes("target/sub/Notes.TXT", test::ToBytes("a"));
  test::WriteFileBytes("target/sub/NOTES.txt", test::ToBytes("b"));
  test::WriteFileBytes("target/sub/notes.txt", test::ToBytes("c"));
  fs::create_directory_symlink(fs::absolute("outside"), "target/away");
  test::WriteFileBytes("outside/x", test::ToBytes("x"));
  EXPECT_EQ(folder_.CaseBlindEntry("sub/notes.txt"), "sub/notes.txt");
  EXPECT_EQ(folder_.CaseBlindEntry("sub/notes.TXT"), "sub/NOTES.txt");
  EXPECT_EQ(folder_.CaseBlindEntry("SUB/notes.txt"), "");  // folders are the caller's to find
  EXPECT_EQ(folder_.CaseBlindEntry("sub/other"), "");
  EXPECT_EQ(folder_.CaseBlindEntry("away/X"), "");
}

// The seam's rename, in the moment between the lookup of the folder that
// holds an entry and its make (where the kernel may wait for the folder's
// lock while another process renames it away): "target/sub" goes to
// "outside/sub", for the first entry made inside it.
void RenameSubAway(std::string_view relative) {
  if (!relative.starts_with("sub/")) return;
  SetBeneathOpenHook(nullptr);  // once
  fs::rename("target/sub", "outside/sub");
}

TEST_P(BeneathTest, AFolderRenamedAwayWhileAnEntryIsMadeKeepsNothing) {
  struct Row {
    const char* what;
    std::function<BeneathError(const BeneathFolder&)> make;
  };
  File file;
  const Row rows[] = {
      {"a new file", [&](const BeneathFolder& f) { return f.CreateFile("sub/new.txt", BeneathFolder::CreateKind::kExclusive, file); }},
      {"a file replaced", [&](const BeneathFolder& f) { return f.CreateFile("sub/old.txt", BeneathFolder::CreateKind::kReplace, file); }},
      {"folders", [](const BeneathFolder& f) { return f.MakeFolders("sub/deeper/deepest"); }},
      {"a symlink", [](const BeneathFolder& f) { return f.MakeSymlink("sub/link", "old.txt"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all("outside/sub");
    fs::remove_all("target/sub");
    fs::create_directories("target/sub");
    test::WriteFileBytes("target/sub/old.txt", test::ToBytes("kept"));
    SetBeneathOpenHook(&RenameSubAway);
    const BeneathError made = row.make(folder_);
    SetBeneathOpenHook(nullptr);
    EXPECT_EQ(made.host_errno, EXDEV);
    ASSERT_TRUE(fs::exists("outside/sub/old.txt"));  // the rename did happen
    std::vector<std::string> outside;
    for (const auto& e : fs::recursive_directory_iterator("outside")) outside.push_back(e.path().string());
    EXPECT_EQ(outside, std::vector<std::string>({"outside/sub", "outside/sub/old.txt"}));
    EXPECT_EQ(test::ReadFileBytes("outside/sub/old.txt"), test::ToBytes("kept"));
  }
}

// A path of more than PATH_MAX bytes (40 components of 120) is made, written,
// renamed over and removed component by component.
TEST_P(BeneathTest, PathsLongerThanPathMaxAreWalked) {
  std::string folders;
  for (int n = 0; n < 40; ++n) folders += (n ? "/" : "") + std::string(120, static_cast<char>('a' + n % 26));
  ASSERT_GT(folders.size(), std::size_t{PATH_MAX});
  ASSERT_TRUE(folder_.MakeFolders(folders).ok());
  for (const char* name : {"/file.txt", "/next.txt"}) {
    File file;
    ASSERT_TRUE(folder_.CreateFile(folders + name, BeneathFolder::CreateKind::kExclusive, file).ok()) << name;
    ASSERT_TRUE(file.Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(name), 4)).ok());
    ASSERT_EQ(file.Close(), DosError::kNone);
  }
  EXPECT_EQ(folder_.KindOf(folders + "/file.txt"), EntryKind::kOther);
  EXPECT_TRUE(folder_.Rename(folders + "/next.txt", folders + "/file.txt").ok());
  EXPECT_EQ(folder_.KindOf(folders + "/next.txt"), EntryKind::kMissing);
  EXPECT_TRUE(folder_.RemoveFile(folders + "/file.txt").ok());
  EXPECT_EQ(folder_.KindOf(folders + "/file.txt"), EntryKind::kMissing);
  EXPECT_EQ(folder_.KindOf(folders), EntryKind::kDirectory);
}

// Links planted in the folder, followed as the kernel would: out of it by
// an absolute target, by climbing above it, by too many links; inside by
// links that stay in.
TEST_P(BeneathTest, LeadsOutFollowsTheLinksOnTheWay) {
  fs::create_directory_symlink(fs::absolute("outside"), "target/absolute");
  fs::create_directory_symlink("../outside", "target/climbs");
  fs::create_directory_symlink("sub", "target/in");
  fs::create_directory_symlink("../in", "target/sub/back");
  fs::create_symlink("loop", "target/loop");
  test::WriteFileBytes("target/sub/file", test::ToBytes("f"));
  const std::pair<const char*, bool> rows[] = {
      {"absolute/x", true},  {"climbs/x", true},   {"../x", true},         {"sub/../../x", true},
      {"loop/x", true},      {"in/back/back/x", false}, {"in/file", false}, {"sub/file/x", false},
      {"missing/../../x", false},  // the walk ends at what is missing
      {"sub/../in/../sub/x", false},
  };
  for (const auto& [path, out] : rows) EXPECT_EQ(folder_.LeadsOut(path), out) << path;
}

INSTANTIATE_TEST_SUITE_P(Paths, BeneathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ComponentWalk" : "Openat2"; });

}  // namespace
}  // namespace qv::platform
