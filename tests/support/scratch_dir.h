// A private temporary directory for one test: made on construction, made
// the current directory (unless told otherwise: a fuzz target must leave
// the directory its corpus paths are relative to), with drive C: pointed at
// its subdirectory "c"; on destruction the previous directory and drive C:
// come back and the whole tree is removed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class ScratchDir {
 public:
  enum class Enter { kYes, kNo };
  explicit ScratchDir(Enter enter = Enter::kYes);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path drive_c() const { return path_ / "c"; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// What runs left on drive C: at `root`: every file below it but the run
// directories' lock files, named from inside its run directory
// ("quenvora.tmp", "pics/a.jpg") or from the root when it is in none; sorted.
std::vector<std::string> LeftOnDriveC(const std::filesystem::path& root);
// The data archive a run left in its run directory below `root`; empty when
// there is none.
std::filesystem::path LeftDataArchive(const std::filesystem::path& root);

}  // namespace qv::test
