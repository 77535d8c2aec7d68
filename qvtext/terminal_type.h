// What the terminal that TERM names can do, from terminfo.
#pragma once

#include <optional>
#include <string>

namespace qv::qvtext {

struct TerminalType {
  int colours = 0;  // terminfo's `colors`; 0 where the entry has none
};

// The type of a terminal that can place the cursor (terminfo's `cup`);
// nothing for `dumb`, a printing terminal, an unset TERM or a type terminfo
// does not know (`why_not` says which).
std::optional<TerminalType> AddressableTerminal(std::string& why_not);

}  // namespace qv::qvtext
