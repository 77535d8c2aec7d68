// Scratch folders on drive C: through mkdtemp (mode 0700).
#include "qvtool/shared/scratch_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "qvtool/shared/result_words.h"
#include "qvtool/shared/tool_error.h"

namespace qv::tools {

ScratchFolder::ScratchFolder() {
  const auto root = platform::DriveCRoot();
  if (!root.ok()) throw ToolError("cannot use drive C: for a scratch folder: " + platform::DosErrorText(root.error));
  // mkdtemp writes the chosen letters over the six X in place, so it needs a string of its own to
  // change, which then holds the folder's name.
  std::string pattern = (root.value / "qvtool-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw ToolError("cannot make a scratch folder in " + root.value.string());
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error code keeps remove_all from throwing out of the destructor; what cannot be removed
  // stays.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace qv::tools
