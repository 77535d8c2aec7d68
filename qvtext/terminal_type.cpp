// The terminal's type through terminfo. term.h defines many short macros,
// so it stays in this file alone.
#include "qvtext/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace qv::qvtext {

std::optional<TerminalType> AddressableTerminal(std::string& why_not) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why_not = "TERM is not set";
    return std::nullopt;
  }
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    why_not = std::string("the terminal type ") + term + " is unknown to terminfo";
    return std::nullopt;
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addresses = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  // tigetnum answers -1 for an absent capability, -2 for one not numeric.
  const int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  if (!addresses) {
    why_not = std::string("the terminal type ") + term + " cannot place the cursor";
    return std::nullopt;
  }
  return TerminalType{colours > 0 ? colours : 0};
}

}  // namespace qv::qvtext
