// Temporary directories for tests, with drive C: inside them.
#include "scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <iterator>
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

std::vector<std::string> LeftOnDriveC(const std::filesystem::path& root) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored)) continue;
    const std::filesystem::path relative = it->path().lexically_relative(root);
    const std::string top = relative.begin()->string();
    const bool in_run_directory = top.starts_with("run-") || top.starts_with(".new-");
    if (in_run_directory && relative.filename() == "lock" && std::distance(relative.begin(), relative.end()) == 2) {
      continue;
    }
    names.push_back(in_run_directory ? relative.lexically_relative(top).string() : relative.string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path LeftDataArchive(const std::filesystem::path& root) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
    const std::filesystem::path archive = entry.path() / "quenvora.tmp";
    if (entry.path().filename().string().starts_with("run-") && std::filesystem::exists(archive, ignored)) {
      return archive;
    }
  }
  return {};
}

}  // namespace qv::test
