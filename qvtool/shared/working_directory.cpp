/*
 * Remembers the current directory, makes the wanted folder and enters it, and goes back on
 * destruction. Entering is the last step, so a constructor that throws has not moved the process,
 * whose one current directory all threads share.
 */
#include "qvtool/shared/working_directory.h"

#include <system_error>

#include "qvtool/shared/tool_error.h"

namespace qv::tools {

WorkingDirectory::WorkingDirectory(const std::string& dir) {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec);
  if (ec) throw ToolError("cannot find the current directory: " + ec.message());
  std::filesystem::create_directories(dir, ec);
  if (ec) throw ToolError("cannot make the folder " + dir + ": " + ec.message());
  std::filesystem::current_path(dir, ec);
  if (ec) throw ToolError("cannot enter the folder " + dir + ": " + ec.message());
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace qv::tools
