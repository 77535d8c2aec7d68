#include "platform/unfinished_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace qv::platform {
namespace {

// A signal that comes while a file is being made ends the process by the
// signal, even where the program, its create refused, would have ended by
// its own status first.
TEST(UnfinishedFiles, AProgramCutShortByASignalEndsByTheSignal) {
  const test::ScratchDir scratch;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RemoveUnfinishedFilesOnSignal();
    // A create that never ends keeps the signal thread waiting for it.
    UnfinishedFile slow;
    slow.Announce(::open(".", O_RDONLY | O_DIRECTORY), "slow");
    ::kill(::getpid(), SIGTERM);
    UnfinishedFile next;
    while (next.Announce(::open(".", O_RDONLY | O_DIRECTORY), "next")) {
      next.Created(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The create is refused: the program would stop with status 1 here.
    AwaitTheSignalsEnd();
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(UnfinishedFiles, WithoutASignalTheWaitReturnsAtOnce) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RemoveUnfinishedFilesOnSignal();
    AwaitTheSignalsEnd();
    ::_exit(7);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace qv::platform
