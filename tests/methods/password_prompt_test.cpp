// The password prompt on a pseudo-terminal: the prompt shows, the typed
// password does not, the terminal's echo comes back afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "methods/password_prompt.h"

namespace qv::test {
namespace {

// Everything the terminal shows within a short while.
std::string Drain(int master) {
  std::string shown;
  char buffer[256];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, 200) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  return shown;
}

TEST(PasswordPrompt, ReadsOneLineWithoutEcho) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::optional<std::string> password;
  std::thread asker([&] { password = methods::PromptPasswordOn(slave, "Password: "); });
  // Type only once the prompt is there, so the echo is already off.
  std::string shown;
  while (shown.find("Password: ") == std::string::npos) shown += Drain(master);
  ASSERT_EQ(write(master, "s3cret\n", 7), 7);
  asker.join();
  shown += Drain(master);
  EXPECT_EQ(password, "s3cret");
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  close(master);
  close(slave);
}

TEST(PasswordPrompt, NoTerminalGivesNothing) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(methods::PromptPasswordOn(pipe_fds[0], "Password: "), std::nullopt);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace qv::test
