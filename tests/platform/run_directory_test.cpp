// Each run's working directory below drive C:'s root: entered with its lock
// held and drive C: names inside it; gone at the end with all in it, but
// left for the next start by the error stop; removed by the next start once
// its run is dead (also by SIGKILL), never while its run lives or while it
// is being born.
#include "platform/run_directory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/runtime_error.h"
#include "platform/test_hooks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zip_builder.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::test::ScratchDir;

std::vector<std::string> EntriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool LockIsHeld(const fs::path& dir) {
  const int fd = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// A run in a child process: enters its directory, writes c:\quenvora.tmp,
// reports the directory's path on the pipe and waits to be killed.
struct ChildRun {
  pid_t pid = -1;
  fs::path dir;
};
ChildRun StartChildRun() {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    DosResult<RunDirectory> run = RunDirectory::Enter();
    if (!run.ok() || !File::Create("c:\\quenvora.tmp").ok()) ::_exit(1);
    const std::string path = run.value.path().string();
    if (::write(pipe_fds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
    ::close(pipe_fds[1]);
    for (;;) ::pause();
  }
  ::close(pipe_fds[1]);
  std::string path;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) path.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  return {pid, path};
}

void Kill(const ChildRun& child) {
  ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
}

TEST(RunDirectory, IsEnteredLockedAndHoldsTheDriveCNames) {
  ScratchDir scratch;
  DosResult<RunDirectory> run = RunDirectory::Enter();
  ASSERT_TRUE(run.ok());
  const fs::path dir = run.value.path();
  EXPECT_EQ(dir.parent_path(), scratch.drive_c());
  EXPECT_TRUE(dir.filename().string().starts_with("run-")) << dir;
  EXPECT_TRUE(LockIsHeld(dir));
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
  ASSERT_TRUE(File::Create("c:\\quenvora.tmp").ok());
  EXPECT_EQ(EntriesOf(dir), (std::vector<std::string>{"lock", "quenvora.tmp"}));
  EXPECT_EQ(HostPath("c:\\x.txt").value, dir / "x.txt");
  EXPECT_EQ(EraseFile("c:\\quenvora.tmp"), DosError::kNone);
}

TEST(RunDirectory, GoesAtTheEndWithItsCopiesAndStaysWhenLeftByTheErrorStop) {
  ScratchDir scratch;
  {
    DosResult<RunDirectory> run = RunDirectory::Enter();
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(File::Create("c:\\quenvora.tmp").ok());
    fs::create_directories(run.value.path() / "pics" / "deep");
    test::WriteFileBytes(run.value.path() / "pics" / "deep" / "a.jpg", test::ToBytes("x"));
  }
  EXPECT_TRUE(EntriesOf(scratch.drive_c()).empty()) << "a quit or a break leaves nothing behind";
  EXPECT_EQ(HostPath("c:\\x.txt").value, scratch.drive_c() / "x.txt") << "drive C: is the root again";

  fs::path left;
  try {
    DosResult<RunDirectory> run = RunDirectory::Enter();
    ASSERT_TRUE(run.ok());
    left = run.value.path();
    ASSERT_TRUE(File::Create("c:\\quenvora.tmp").ok());
    RuntimeStop(2);
  } catch (const RuntimeError&) {
  }
  EXPECT_EQ(EntriesOf(left), (std::vector<std::string>{"lock", "quenvora.tmp"}));
  EXPECT_FALSE(LockIsHeld(left));

  // The next start removes it, with what is in it (directories too).
  fs::create_directories(left / "pics" / "deep");
  DosResult<RunDirectory> next = RunDirectory::Enter();
  ASSERT_TRUE(next.ok());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(EntriesOf(scratch.drive_c()), std::vector<std::string>{next.value.path().filename().string()});
}

TEST(RunDirectory, OfALiveRunIsNeverRemovedAndOfARunKilledIsRemovedByTheNextStart) {
  ScratchDir scratch;
  const ChildRun live = StartChildRun();
  const ChildRun killed = StartChildRun();
  ASSERT_FALSE(live.dir.empty());
  ASSERT_FALSE(killed.dir.empty());
  ASSERT_NE(live.dir, killed.dir);
  Kill(killed);
  {
    DosResult<RunDirectory> run = RunDirectory::Enter();
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(fs::exists(killed.dir)) << "the dead run's directory";
    EXPECT_EQ(EntriesOf(live.dir), (std::vector<std::string>{"lock", "quenvora.tmp"})) << "the live run's";
    EXPECT_TRUE(LockIsHeld(live.dir));
  }
  Kill(live);
  RemoveDeadRunDirectories(scratch.drive_c());
  EXPECT_TRUE(EntriesOf(scratch.drive_c()).empty());
}

TEST(RunDirectory, LeftoversWithoutALockGoOnlyWhenEmpty) {
  ScratchDir scratch;
  fs::create_directory(scratch.drive_c() / ".new-abcdef");  // a start that died before its lock
  fs::create_directory(scratch.drive_c() / "run-ghijkl");
  test::WriteFileBytes(scratch.drive_c() / "run-ghijkl" / "kept.txt", test::ToBytes("x"));  // no lock: not ours to judge
  test::WriteFileBytes(scratch.drive_c() / "mine.txt", test::ToBytes("y"));  // no run's at all
  RemoveDeadRunDirectories(scratch.drive_c());
  EXPECT_EQ(EntriesOf(scratch.drive_c()), (std::vector<std::string>{"mine.txt", "run-ghijkl"}));
}

TEST(RunDirectory, ASymlinkInPlaceOfARunDirectoryIsLeftAlone) {
  ScratchDir scratch;
  fs::create_directory(scratch.path() / "elsewhere");
  test::WriteFileBytes(scratch.path() / "elsewhere" / "lock", test::ToBytes(""));
  test::WriteFileBytes(scratch.path() / "elsewhere" / "precious.txt", test::ToBytes("z"));
  fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.drive_c() / "run-link00");
  RemoveDeadRunDirectories(scratch.drive_c());
  EXPECT_TRUE(fs::exists(scratch.path() / "elsewhere" / "precious.txt"));
}

// Another start's clean-up of dead runs, run at the worst moment of a
// start: its directory made, its lock file made but not yet locked.
void CleanUpAsAnotherStart() { RemoveDeadRunDirectories(DriveCRoot().value); }

TEST(RunDirectory, BeingBornIsNeverTakenByAnotherStartsCleanUp) {
  ScratchDir scratch;
  SetRunDirectoryBirthHook(CleanUpAsAnotherStart);
  DosResult<RunDirectory> run = RunDirectory::Enter();
  SetRunDirectoryBirthHook(nullptr);
  ASSERT_TRUE(run.ok()) << "error " << Code(run.error);
  EXPECT_TRUE(LockIsHeld(run.value.path()));
  EXPECT_EQ(EntriesOf(scratch.drive_c()), std::vector<std::string>{run.value.path().filename().string()});
  EXPECT_TRUE(File::Create("c:\\quenvora.tmp").ok());
}

// Starts at the same moment in 32 processes, each entering and leaving in a
// loop, every other time leaving its copy behind (as an error stop does) for
// the others to clean up: not one start fails.
TEST(RunDirectory, ThirtyTwoLoopsOfStartsInParallelNeverBreakEachOther) {
  ScratchDir scratch;
  constexpr int kLoops = 32;
  constexpr int kStartsPerLoop = 150;
  std::vector<pid_t> loops;
  for (int loop = 0; loop < kLoops; ++loop) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int failed = 0;
      for (int start = 0; start < kStartsPerLoop; ++start) {
        try {
          DosResult<RunDirectory> run = RunDirectory::Enter();
          if (!run.ok() || !File::Create("c:\\quenvora.tmp").ok()) ++failed;
          if (start % 2 == 1) throw start;
          if (run.ok() && EraseFile("c:\\quenvora.tmp") != DosError::kNone) ++failed;
        } catch (int) {
        }
      }
      ::_exit(failed);
    }
    loops.push_back(pid);
  }
  int failures = 0;
  for (const pid_t pid : loops) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    failures += WEXITSTATUS(status);
  }
  EXPECT_EQ(failures, 0) << "of " << kLoops * kStartsPerLoop << " starts";
}

TEST(RunDirectory, IsNotEnteredWhenDriveCIsRefused) {
  ScratchDir scratch;
  fs::remove(scratch.drive_c());
  fs::create_directory_symlink(scratch.path(), scratch.drive_c());
  std::string why_not;
  DosResult<RunDirectory> run = RunDirectory::Enter(&why_not);
  EXPECT_EQ(run.error, DosError::kAccessDenied);
  EXPECT_FALSE(run.value.entered());
  EXPECT_EQ(why_not, scratch.drive_c().string() + " is a symlink");
}

}  // namespace
}  // namespace qv::platform
