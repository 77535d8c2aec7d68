// The password prompt: /dev/tty, echo switched off for one line (and back
// on however the read ends), the typed newline echoed by us.
#include "methods/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace qv::methods {

namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> PromptPasswordOn(int terminal_fd, std::string_view prompt) {
  termios saved{};
  if (tcgetattr(terminal_fd, &saved) != 0) return std::nullopt;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
  quiet.c_lflag |= ICANON;
  // Echo goes off before the prompt shows, so nothing typed after it echoes.
  if (tcsetattr(terminal_fd, TCSAFLUSH, &quiet) != 0) return std::nullopt;
  if (!WriteAll(terminal_fd, prompt)) {
    tcsetattr(terminal_fd, TCSAFLUSH, &saved);
    return std::nullopt;
  }

  std::string line;
  bool complete = false;
  char c = 0;
  for (;;) {
    const ssize_t n = read(terminal_fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n' || c == '\r') {
      complete = true;
      break;
    }
    line.push_back(c);
  }
  tcsetattr(terminal_fd, TCSAFLUSH, &saved);
  WriteAll(terminal_fd, "\n");
  if (!complete) return std::nullopt;
  return line;
}

std::optional<std::string> PromptPassword(std::string_view prompt) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto password = PromptPasswordOn(fd, prompt);
  close(fd);
  return password;
}

}  // namespace qv::methods
