// What a failed host call (its errno value) means for a member or an
// output, in the words qvtool's messages use: "disk full", "permission
// denied", ...; the C library's words for the rest.
#pragma once

#include <string>

namespace qv::host_zip {

std::string HostErrorWords(int host_errno);

}  // namespace qv::host_zip
