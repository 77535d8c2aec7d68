// A private folder of qvtool's own on drive C: (the user's private
// directory, see platform/files.h), made fresh and removed with everything
// in it on destruction.
#pragma once

#include <filesystem>

namespace qv::tools {

class ScratchFolder {
 public:
  // Throws ToolError when drive C: cannot be used.
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qv::tools
