// The start-up console on the host's standard output. Console text is code
// page 437: CR LF (or a lone LF) is the line break and a lone CR returns the
// cursor, as on the DOS console; every other byte is shown as its glyph.
// Escape sequences for colour and clearing go out only to a terminal.
#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace qv::platform {
namespace {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

void Put(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::string ConsoleText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const char c = cp437[i];
    if (c == '\r' && i + 1 < cp437.size() && cp437[i + 1] == '\n') continue;  // the LF breaks the line
    if (c == '\r' || c == '\n') {
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
  }
  return out;
}

// Reads one byte from standard input, again after a signal; false at the end
// of input or on an error.
bool ReadByte(unsigned char& byte) {
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

void ClearConsole() {
  if (IsTerminal(STDOUT_FILENO)) Put("\x1b[H\x1b[2J");
}

void WriteConsole(std::string_view cp437) { Put(ConsoleText(cp437)); }

void WriteConsoleLine(std::string_view cp437) {
  std::string text = ConsoleText(cp437);
  text.push_back('\n');
  Put(text);
}

void SetConsoleTextColour(int colour) {
  if (!IsTerminal(STDOUT_FILENO)) return;
  // DOS order (black, blue, green, cyan, red, magenta, brown, light grey)
  // to ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
  constexpr int kAnsiFromDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  colour &= 15;
  if (colour == 7) {
    Put("\x1b[0m");  // the normal colour is the terminal's own
    return;
  }
  const int ansi = (colour < 8 ? 30 : 90) + kAnsiFromDos[colour & 7];
  Put("\x1b[0;" + std::to_string(ansi) + "m");
}

void WaitConsoleKey() {
  if (!IsTerminal(STDIN_FILENO)) return;
  termios saved;
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  std::fflush(stdout);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  unsigned char key = 0;
  if (ReadByte(key) && key == 0x1B) {
    // An arrow or function key is one key: its escape sequence follows
    // within a tenth of a second and is taken with it.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      while (ReadByte(key)) {
      }
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void WriteErrorLine(std::string_view utf8) {
  std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(utf8.size()), utf8.data());
  std::fflush(stderr);
}

}  // namespace qv::platform
