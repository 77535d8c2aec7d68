// The password prompt: /dev/tty, echo switched off for one line (and back
// on however the read ends, also by Ctrl-C or another signal that ends the
// program), the typed newline echoed by us.
#include "methods/password_prompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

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

// While echo is off: the terminal and its settings to put back, and the
// actions the signals had before.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
volatile sig_atomic_t g_terminal_fd = -1;
termios g_saved_terminal{};
struct sigaction g_previous[std::size(kEndingSignals)];

void RestoreAndResignal(int signal_number) {
  if (g_terminal_fd >= 0) tcsetattr(g_terminal_fd, TCSANOW, &g_saved_terminal);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &g_previous[i], nullptr);
  }
  raise(signal_number);
}

// Puts the terminal back before any of the signals ends the program.
class SignalGuard {
 public:
  SignalGuard(int fd, const termios& saved) {
    g_saved_terminal = saved;
    g_terminal_fd = fd;
    struct sigaction action {};
    action.sa_handler = &RestoreAndResignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &action, &g_previous[i]);
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    g_terminal_fd = -1;
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
};

}  // namespace

std::optional<std::string> PromptPasswordOn(int terminal_fd, std::string_view prompt) {
  termios saved{};
  if (tcgetattr(terminal_fd, &saved) != 0) return std::nullopt;
  const SignalGuard guard(terminal_fd, saved);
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
