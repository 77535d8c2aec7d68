// The reader's members: each comes out of the data archive into the run's
// working directory on drive C: (common/member_name.h), is used and deleted
// again. Its file operations are the tested ones of common/program_file.h.
#pragma once

#include <string>
#include <string_view>

namespace qv::qvtext {

// ExtractFromArchive(c:\quenvora.tmp, c:\, name) with no hooks; its result
// is not looked at: a missing member shows when its copy is opened. The
// answer is the DOS name of the copy.
std::string ExtractMember(std::string_view member_name);

}  // namespace qv::qvtext
