// The current directory moved into a folder (made when missing) for the
// time of an object's life, and back again at its end: the readers' archive
// reader extracts into ".\". Throws ToolError when the folder cannot be
// made or entered.
#pragma once

#include <filesystem>
#include <string>

namespace qv::tools {

class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace qv::tools
