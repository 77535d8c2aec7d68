// Working-copy names, and the stop for a member name from a contents script
// that would leave the directory it is taken relative to.
#include "common/member_name.h"

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace qv::common {

std::string WorkingCopyName(std::string_view member_name) {
  return std::string(kWorkingDirectory) + std::string(member_name);
}

void StopUnlessSafeMemberName(std::string_view dos_name, platform::SourceLocation where) {
  if (!platform::StaysInCurrentDirectory(dos_name)) {
    platform::RuntimeStop(platform::Code(platform::DosError::kFileNotFound), where);
  }
}

}  // namespace qv::common
