// The terminal's type in a web page: there is none (no terminfo, no TERM),
// so the text reader takes its window, the page's canvas.
#include "qvtext/terminal_type.h"

namespace qv::qvtext {

std::optional<TerminalType> AddressableTerminal(std::string& why_not) {
  why_not = "a web page has no terminal";
  return std::nullopt;
}

}  // namespace qv::qvtext
