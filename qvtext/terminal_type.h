// What the terminal that TERM names can do, from terminfo.
#pragma once

#include <string>

namespace qv::qvtext {

// Whether it can place the cursor (terminfo's `cup`): `dumb`, a printing
// terminal, an unset TERM or a type terminfo does not know cannot
// (`why_not` says which).
bool AddressesTheCursor(std::string& why_not);

}  // namespace qv::qvtext
