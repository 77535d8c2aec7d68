// Names as the readers compare them when they find a file on disk, for
// the rooms that match a script's names with members or files (issue/,
// pack/): '\' and '/' alike, letters without regard to ASCII case, empty
// and "." parts left out.
#pragma once

#include <string>
#include <string_view>

namespace qv::tools {

// The name's parts in ASCII lower case with '/' between: ".\A\B.TXT" and
// "a/b.txt" both give "a/b.txt".
std::string ComparedName(std::string_view dos_name);

}  // namespace qv::tools
