// What the reader fuzz targets share: a private folder made once per
// process, holding the input's files and drive C:, entered only for the
// length of one input.
//
// libFuzzer reads and writes its corpus and artifacts by the paths it was
// given, which may be relative: the process's working directory must be
// the one it started in whenever libFuzzer runs. The readers open
// quenvora.dat from the current directory, so an input's run goes into the
// folder and comes back before the target returns.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace qv::fuzz {

// The folder, with drive C: at its "c"; made on first use, removed when
// the process exits.
inline const std::filesystem::path& Folder() {
  struct MadeFolder {
    MadeFolder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
      std::filesystem::create_directory(path / "c");
      std::filesystem::permissions(path / "c", std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      platform::SetDriveCRoot(path / "c");
    }
    ~MadeFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  };
  static const MadeFolder folder;
  return folder.path;
}

// In the folder for one input; back where the process was on the way out.
class InFolder {
 public:
  InFolder() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (previous_ < 0 || ::chdir(Folder().c_str()) != 0) std::abort();
  }
  ~InFolder() {
    if (::fchdir(previous_) != 0) std::abort();
    ::close(previous_);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int previous_;
};

}  // namespace qv::fuzz
