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

#include "common/member_name.h"
#include "platform/dos_names.h"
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

// Aborts when a name the member-name rule lets through would put a working
// copy anywhere but inside drive C: (the run's directory), or a file entry
// outside the current directory.
inline void CheckEntryName(const std::string& name) {
  const auto inside = [](const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::string normal = path.lexically_normal().string();
    const std::string root_normal = root.lexically_normal().string();
    return normal == root_normal || normal.compare(0, root_normal.size() + 1, root_normal + "/") == 0;
  };
  if (!platform::StaysInCurrentDirectory(name)) return;
  const auto copy = platform::HostPath(common::WorkingCopyName(name));
  if (copy.ok() && !inside(copy.value, Folder() / "c")) std::abort();
  const auto here = platform::HostPath(name);
  if (here.ok() && (here.value.is_absolute() || *here.value.lexically_normal().begin() == "..")) std::abort();
}

}  // namespace qv::fuzz
