// Temporary directories for tests, with drive C: inside them.
#include "scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "platform/files.h"

namespace qv::test {

ScratchDir::ScratchDir(Enter enter) : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::create_directory(drive_c());
  std::filesystem::permissions(drive_c(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  if (enter == Enter::kYes) std::filesystem::current_path(path_);
  platform::SetDriveCRoot(drive_c());
}

ScratchDir::~ScratchDir() {
  platform::SetDriveCRoot({});
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // Tests may leave read-only directories behind: give them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qv::test
