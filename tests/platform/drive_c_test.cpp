// Drive C: is a private per-user directory: under $XDG_RUNTIME_DIR when that
// is usable, else ${TMPDIR:-/tmp}/quenvora-<uid>, else the user's cache;
// created 0700, and a place that is a symlink, no directory, or another
// user's is passed over (and named). It is checked once per root; each use
// after that checks it again only when it is no longer as checked.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::test::ScratchDir;
using qv::test::ToBytes;
using qv::test::WriteFileBytes;

// Points the places of drive C: for one test: XDG_RUNTIME_DIR, TMPDIR and
// HOME as given, unset where not, XDG_CACHE_HOME unset; the default root.
struct Places {
  std::optional<fs::path> runtime_dir = std::nullopt;
  std::optional<fs::path> tmp_dir = std::nullopt;
  std::optional<fs::path> home = std::nullopt;
};
class PlacesEnvironment {
 public:
  explicit PlacesEnvironment(const Places& places) {
    Set("XDG_RUNTIME_DIR", places.runtime_dir);
    Set("TMPDIR", places.tmp_dir);
    Set("HOME", places.home);
    Set("XDG_CACHE_HOME", std::nullopt);
    SetDriveCRoot({});
  }
  ~PlacesEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void Set(const char* name, const std::optional<fs::path>& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A $TMPDIR below `dir` whose quenvora-<uid> is refused (a file), for tests
// in which no place after the runtime directory may pass.
fs::path RefusingTmpDir(const fs::path& dir) {
  fs::create_directory(dir / "tmp");
  WriteFileBytes(dir / "tmp" / ("quenvora-" + std::to_string(::getuid())), ToBytes("not a directory"));
  return dir / "tmp";
}

mode_t ModeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(DriveC, IsCreatedPrivateUnderTheRuntimeDirectory) {
  ScratchDir dir;
  PlacesEnvironment env({.runtime_dir = dir.path()});
  DosResult<fs::path> root = DriveCRoot();
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root.value, dir.path() / "quenvora");
  EXPECT_EQ(ModeOf(root.value), 0700u);

  DosResult<File> archive = File::Create("c:\\quenvora.tmp");
  ASSERT_TRUE(archive.ok());
  EXPECT_TRUE(fs::exists(dir.path() / "quenvora" / "quenvora.tmp"));
}

TEST(DriveC, FallsBackToAPerUserDirectoryInTmp) {
  ScratchDir dir;
  const std::string per_user = "quenvora-" + std::to_string(::getuid());
  for (const std::optional<fs::path>& runtime_dir :
       {std::optional<fs::path>(), std::optional<fs::path>(dir.path() / "absent"),
        std::optional<fs::path>("relative/dir")}) {
    PlacesEnvironment env({.runtime_dir = runtime_dir});
    DosResult<fs::path> root = DriveCRoot();
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root.value, fs::path("/tmp") / per_user);
    EXPECT_EQ(ModeOf(root.value), 0700u);
  }
  PlacesEnvironment env({.tmp_dir = dir.path()});
  EXPECT_EQ(DriveCRoot().value, dir.path() / per_user) << "$TMPDIR in place of /tmp";
}

TEST(DriveC, NarrowsTheModeOfOurOwnDirectoryTo0700) {
  ScratchDir dir;
  PlacesEnvironment env({.runtime_dir = dir.path()});
  fs::create_directory(dir.path() / "quenvora");
  ::chmod((dir.path() / "quenvora").c_str(), 0777);
  ASSERT_TRUE(DriveCRoot().ok());
  EXPECT_EQ(ModeOf(dir.path() / "quenvora"), 0700u);
}

// A place refused is passed over for the next one, which the program names
// on stderr with the reason; refused everywhere, drive C: is error 5 and
// the reasons are kept for the stop's report.
TEST(DriveC, ASymlinkOrAFileInItsPlaceIsPassedOverAndNamed) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "quenvora");
  {
    PlacesEnvironment env({.runtime_dir = dir.path(), .tmp_dir = dir.path() / "elsewhere"});
    ::testing::internal::CaptureStderr();
    DosResult<fs::path> root = DriveCRoot();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root.value, dir.path() / "elsewhere" / ("quenvora-" + std::to_string(::getuid())));
    EXPECT_NE(said.find(": working in " + root.value.string() + ", since " + (dir.path() / "quenvora").string() +
                        " is a symlink\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(DriveCRefusal().empty());
  }

  PlacesEnvironment env({.runtime_dir = dir.path(), .tmp_dir = RefusingTmpDir(dir.path())});
  EXPECT_EQ(DriveCRoot().error, DosError::kAccessDenied);
  EXPECT_EQ(File::Create("c:\\quenvora.tmp").error, DosError::kAccessDenied);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "quenvora.tmp"));
  EXPECT_EQ(DriveCRefusal(), (dir.path() / "quenvora").string() + " is a symlink; " +
                                 (dir.path() / "tmp" / ("quenvora-" + std::to_string(::getuid()))).string() +
                                 " is not a directory");
}

// Anyone may make /tmp/quenvora-<uid> first: made by another user, it is
// passed over for the user's cache, which nobody else can make first.
TEST(DriveC, ADirectoryOfAnotherUserInTmpIsPassedOverForTheCache) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand a directory to another user";
  ScratchDir dir;
  const fs::path taken = dir.path() / ("quenvora-" + std::to_string(::getuid()));
  fs::create_directory(taken);
  ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
  fs::create_directory(dir.path() / "home");
  {
    PlacesEnvironment env({.tmp_dir = dir.path(), .home = dir.path() / "home"});
    ::testing::internal::CaptureStderr();
    DosResult<fs::path> root = DriveCRoot();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root.value, dir.path() / "home" / ".cache" / "quenvora");
    EXPECT_EQ(ModeOf(dir.path() / "home" / ".cache"), 0700u);
    EXPECT_NE(said.find("since " + taken.string() + " belongs to another user (uid 65534)\n"), std::string::npos)
        << said;
    ASSERT_TRUE(File::Create("c:\\quenvora.tmp").ok());
    EXPECT_TRUE(fs::is_empty(taken));
  }
  PlacesEnvironment env({.tmp_dir = dir.path()});
  EXPECT_EQ(DriveCRoot().error, DosError::kAccessDenied) << "no home: no place is left";
  EXPECT_EQ(DriveCRefusal(), taken.string() + " belongs to another user (uid 65534)");
}

TEST(DriveC, IsCheckedOnceAndNotOpenedAgainAtEachLookup) {
  ScratchDir dir;
  WriteFileBytes(dir.drive_c() / "x", ToBytes("x"));
  ASSERT_TRUE(HostPath("c:\\x").ok());
  // The check opens the directory; a lookup of a file in it does not.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.drive_c().c_str(), IN_OPEN), 0);
  char events[4096];
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(HostPath("c:\\x").ok());
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "drive C: checked again at a lookup";

  SetDriveCRoot(dir.drive_c());
  ASSERT_TRUE(HostPath("c:\\x").ok());
  EXPECT_GT(::read(watch, events, sizeof events), 0) << "SetDriveCRoot keeps the old check";
  ::close(watch);
}

TEST(DriveC, IsCheckedAgainWhenNoLongerAsChecked) {
  ScratchDir dir;
  PlacesEnvironment env({.runtime_dir = dir.path(), .tmp_dir = RefusingTmpDir(dir.path())});
  const fs::path root = dir.path() / "quenvora";
  ASSERT_TRUE(DriveCRoot().ok());

  fs::remove(root);
  ASSERT_TRUE(File::Create("c:\\quenvora.tmp").ok());
  EXPECT_TRUE(fs::exists(root / "quenvora.tmp"));
  EXPECT_EQ(ModeOf(root), 0700u);

  ::chmod(root.c_str(), 0755);
  ASSERT_TRUE(HostPath("c:\\quenvora.tmp").ok());
  EXPECT_EQ(ModeOf(root), 0700u);

  fs::rename(root, dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", root);
  EXPECT_EQ(File::Create("c:\\quenvora.tmp").error, DosError::kAccessDenied);
  EXPECT_EQ(HostPath("c:\\quenvora.tmp").error, DosError::kAccessDenied);

  if (::geteuid() != 0) return;  // only root can hand a directory to another user
  fs::remove(root);
  fs::create_directory(root);
  ::chmod(root.c_str(), 0700);
  ASSERT_TRUE(DriveCRoot().ok());
  ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
  EXPECT_EQ(File::Create("c:\\quenvora.tmp").error, DosError::kAccessDenied);
}

TEST(DriveC, SetDriveCRootPointsItElsewhere) {
  ScratchDir dir;
  SetDriveCRoot(dir.path() / "other");
  EXPECT_EQ(DriveCRoot().value, dir.path() / "other");
  EXPECT_EQ(HostPath("c:\\x").value, dir.path() / "other" / "x");
}

}  // namespace
}  // namespace qv::platform
