// The terminal front end: the 80x25 screen on the alternate screen of a
// terminal in raw mode, centred in a larger one; a smaller one is asked to
// grow. Only a terminal that can address the cursor is used (terminfo's
// `cup` for TERM), and the screen is written in the locale's character set
// with the colours terminfo gives TERM (24 bits where COLORTERM says so).
// The terminal is given back on every way out: the normal end, the
// run-time error stop (an exit handler), Ctrl-C (a key read ends the run;
// "^C" then lands on the normal screen), SIGTERM, SIGHUP, SIGINT and
// SIGQUIT (the handler restores, then the signal's default action ends the
// program). Ctrl-Z and SIGTSTP give it back while the program is stopped;
// SIGCONT takes it again and the screen is drawn anew.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/runtime_error.h"
#include "qvtext/console.h"
#include "qvtext/host_front_end.h"
#include "qvtext/retrace_clock.h"
#include "qvtext/terminal_charset.h"
#include "qvtext/terminal_keys.h"
#include "qvtext/terminal_render.h"
#include "qvtext/terminal_type.h"

namespace qv::qvtext {

namespace {

// The state the signal handlers need: plain statics, touched there only
// through async-signal-safe calls.
termios g_saved_modes;
termios g_raw_modes;
volatile sig_atomic_t g_terminal_taken = 0;
int g_wake_pipe[2] = {-1, -1};
constexpr char kTakeSequence[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kGiveBackSequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction g_previous_actions[4];
struct sigaction g_previous_winch;
struct sigaction g_previous_stop;
struct sigaction g_previous_continue;
// Milliseconds after an ESC within which the rest of a sequence must come.
constexpr int kEscapeWaitMs = 40;

void GiveBackTerminal() {
  if (!g_terminal_taken) return;
  g_terminal_taken = 0;
  ssize_t ignored = write(STDOUT_FILENO, kGiveBackSequence, sizeof kGiveBackSequence - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
}

void OnEndingSignal(int signal_number) {
  GiveBackTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Wakes the key wait: the screen is measured and drawn anew.
void WakeToRedraw() {
  const char wake = 'w';
  ssize_t ignored = write(g_wake_pipe[1], &wake, 1);
  (void)ignored;
}

void OnResize(int) {
  const int saved_errno = errno;
  WakeToRedraw();
  errno = saved_errno;
}

// Ctrl-Z or SIGTSTP: the terminal goes back to the shell, then the stop's
// default action stops the program (SIGTSTP is unblocked for it).
void OnStop(int) {
  const int saved_errno = errno;
  GiveBackTerminal();
  struct sigaction previous {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &previous);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  // Continued: SIGCONT's handler has taken the terminal again.
  sigaction(SIGTSTP, &previous, nullptr);
  errno = saved_errno;
}

// Continued (after our stop or anyone's SIGSTOP): raw mode and the
// alternate screen again, and a full redraw.
void OnContinue(int) {
  const int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_modes);
  ssize_t ignored = write(STDOUT_FILENO, kTakeSequence, sizeof kTakeSequence - 1);
  (void)ignored;
  g_terminal_taken = 1;
  WakeToRedraw();
  errno = saved_errno;
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone; a hang-up follows
    }
  }
}

class TerminalFrontEnd : public HostFrontEnd {
 public:
  TerminalFrontEnd(ColourDepth depth, TerminalCharset charset)
      : charset_(std::move(charset)), painter_(depth, charset_), decoder_(&charset_) {}
  ~TerminalFrontEnd() override { Restore(); }

  bool Take(std::string& why_not);

  void Show(const TextScreen& screen) override;
  void WaitRetrace(const TextScreen& screen) override {
    Show(screen);
    retrace_.WaitForNextTick();
  }
  KeyPress WaitKey() override;
  void DiscardWaitingKeys() override;
  void Restore() override;

 private:
  void Measure();
  bool Fits() const { return columns_ >= kColumns && rows_ >= kRows; }
  void WaitUntilItFits();
  // Takes what arrived on standard input (blocking up to timeout_ms, -1 for
  // ever); false when nothing came in time.
  bool AwaitInput(int timeout_ms);
  void DecodeKeys(bool input_idle);

  TerminalCharset charset_;
  TerminalPainter painter_;
  TerminalKeyDecoder decoder_;
  bool break_read_ = false;  // Ctrl-C ended the run: "^C" goes on the normal screen
  std::deque<KeyPress> keys_;
  RetraceClock retrace_;
  TextScreen last_screen_;
  bool resized_ = false;
  int columns_ = kColumns;
  int rows_ = kRows;
  std::string out_;
};

bool TerminalFrontEnd::Take(std::string& why_not) {
  if (tcgetattr(STDIN_FILENO, &g_saved_modes) != 0) {
    why_not = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  if (pipe(g_wake_pipe) != 0) {
    why_not = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  termios raw = g_saved_modes;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Of the signal keys only the stop key (Ctrl-Z) stays; Ctrl-C and the
  // quit key come as bytes.
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  g_raw_modes = raw;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    why_not = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  g_terminal_taken = 1;
  platform::AddExitHandler(GiveBackTerminal);
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    std::atexit(GiveBackTerminal);
    at_exit_registered = true;
  }
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigemptyset(&ending.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &ending, &g_previous_actions[i]);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &g_previous_winch);
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &g_previous_stop);
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigemptyset(&resume.sa_mask);
  sigaction(SIGCONT, &resume, &g_previous_continue);
  WriteAll(kTakeSequence);
  Measure();
  return true;
}

void TerminalFrontEnd::Restore() {
  if (g_wake_pipe[0] < 0) return;
  sigaction(SIGTSTP, &g_previous_stop, nullptr);
  sigaction(SIGCONT, &g_previous_continue, nullptr);
  GiveBackTerminal();
  if (break_read_) WriteAll("^C\r\n");
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &g_previous_actions[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
  close(g_wake_pipe[0]);
  close(g_wake_pipe[1]);
  g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

void TerminalFrontEnd::Measure() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
}

bool TerminalFrontEnd::AwaitInput(int timeout_ms) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) {
    char drained[64];
    ssize_t ignored = read(g_wake_pipe[0], drained, sizeof drained);
    (void)ignored;
    resized_ = true;
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char bytes[4096];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      OnEndingSignal(SIGHUP);  // the terminal hung up
    }
  }
  return true;
}

void TerminalFrontEnd::DecodeKeys(bool input_idle) {
  while (auto key = decoder_.Next(input_idle)) keys_.push_back(*key);
}

void TerminalFrontEnd::WaitUntilItFits() {
  std::string message = "\x1b[0m\x1b[2J\x1b[H";
  message += "qvtext needs a terminal of at least 80 columns and 25 rows; this one has " + std::to_string(columns_) +
             " columns and " + std::to_string(rows_) + " rows.\r\nPlease make it larger (Ctrl-C ends qvtext).";
  WriteAll(message);
  while (!Fits()) {
    AwaitInput(decoder_.HoldsPartialKey() ? kEscapeWaitMs : -1);
    DecodeKeys(false);
    for (const KeyPress& key : keys_) {
      if (key.is_break) {
        break_read_ = true;
        throw CtrlBreak();
      }
    }
    // Keys typed at the notice are not for the reader.
    keys_.clear();
    if (resized_) {
      resized_ = false;
      Measure();
    }
  }
  WriteAll("\x1b[0m\x1b[2J");
  painter_.Invalidate();
}

void TerminalFrontEnd::Show(const TextScreen& screen) {
  if (&screen != &last_screen_) last_screen_ = screen;
  if (resized_) {
    resized_ = false;
    Measure();
    WriteAll("\x1b[0m\x1b[2J");
    painter_.Invalidate();
  }
  if (!Fits()) WaitUntilItFits();
  painter_.SetOrigin((columns_ - kColumns) / 2 + 1, (rows_ - kRows) / 2 + 1);
  out_.clear();
  painter_.Paint(last_screen_, out_);
  WriteAll(out_);
}

KeyPress TerminalFrontEnd::WaitKey() {
  for (;;) {
    DecodeKeys(false);
    if (!keys_.empty()) {
      KeyPress key = keys_.front();
      keys_.pop_front();
      break_read_ = key.is_break;
      return key;
    }
    const bool partial = decoder_.HoldsPartialKey();
    if (!AwaitInput(partial ? kEscapeWaitMs : -1) && partial) DecodeKeys(true);
    if (resized_) Show(last_screen_);
  }
}

void TerminalFrontEnd::DiscardWaitingKeys() {
  while (AwaitInput(0)) {
  }
  DecodeKeys(false);
  DropWaitingKeysButBreak(keys_);
}

}  // namespace

std::unique_ptr<HostFrontEnd> OpenTerminalFrontEnd(std::string& why_not) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why_not = "standard input and output are not both terminals";
    return nullptr;
  }
  const std::optional<TerminalType> type = AddressableTerminal(why_not);
  if (!type) return nullptr;
  const char* colour_term = std::getenv("COLORTERM");
  const bool true_colour =
      colour_term != nullptr && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
  auto front_end = std::make_unique<TerminalFrontEnd>(DepthForColours(type->colours, true_colour),
                                                      TerminalCharset::FromLocale());
  if (!front_end->Take(why_not)) return nullptr;
  return front_end;
}

}  // namespace qv::qvtext
