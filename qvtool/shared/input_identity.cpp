/*
 * Keeps the device and inode of an input and compares them with what an output path leads to, so
 * that a command can refuse before it opens the output.
 */
#include "qvtool/shared/input_identity.h"

#include <sys/stat.h>

#include "qvtool/shared/tool_error.h"

namespace qv::tools {

// `path_` is declared before `identity_`, so it already holds the moved path when Of looks at it.
InputIdentity::InputIdentity(std::filesystem::path input) : path_(std::move(input)), identity_(Of(path_)) {}

InputIdentity::InputIdentity(const platform::File& opened, std::filesystem::path input) : path_(std::move(input)) {
  struct stat st {};
  if (::fstat(opened.fd(), &st) == 0) identity_ = Identity{st.st_dev, st.st_ino};
}

std::optional<InputIdentity::Identity> InputIdentity::Of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

void InputIdentity::RefuseAsOutput(const std::filesystem::path& output) const {
  // An output that does not exist yet has no identity and so never equals a known input.
  if (!identity_ || Of(output) != identity_) return;
  throw ToolError(output.string() + " is the same file as the input " + path_.string() +
                  ": writing it would destroy the input");
}

}  // namespace qv::tools
