// The run's working directory below drive C:'s root and its lock.
//
// Removal always holds the directory's lock: the entries but the lock first,
// then the lock file, then the directory itself. A remover that dies half way
// leaves either a locked-free directory (the next start finishes it) or an
// empty one without a lock, which rmdir removes: a live run's directory is
// never empty, its lock file is in it from the moment it is built.
#include "platform/run_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr char kLockName[] = "lock";
constexpr char kRunPrefix[] = "run-";
constexpr char kBuildingPrefix[] = ".new-";
constexpr int kAttempts = 8;

bool StartsWith(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

// Takes the lock of `dir` without waiting: its descriptor, or -1 when the
// lock is held (a live run), missing or not the file that stands there now.
int TryLock(const fs::path& dir) {
  const fs::path lock = dir / kLockName;
  const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat held;
  struct stat there;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(lock.c_str(), &there) != 0 ||
      held.st_dev != there.st_dev || held.st_ino != there.st_ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes `dir`, whose lock `lock_fd` holds, and releases the lock.
void RemoveLocked(const fs::path& dir, int lock_fd) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (entry.path().filename() != kLockName) fs::remove_all(entry.path(), ignored);
  }
  ::unlink((dir / kLockName).c_str());
  ::rmdir(dir.c_str());
  ::close(lock_fd);
}

// Whether `dir` holds nothing but its lock file.
bool OnlyTheLockLeft(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().filename() != kLockName) return false;
  }
  return !ec;
}

}  // namespace

void RemoveDeadRunDirectories(const fs::path& root) {
  DIR* listing = ::opendir(root.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (StartsWith(name, kRunPrefix) || StartsWith(name, kBuildingPrefix)) candidates.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : candidates) {
    const fs::path dir = root / name;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = TryLock(dir);
    if (fd >= 0) {
      RemoveLocked(dir, fd);
    } else if (errno == ENOENT) {
      ::rmdir(dir.c_str());  // no lock in it: removed only when empty
    }
  }
}

DosResult<RunDirectory> RunDirectory::Enter() {
  const DosResult<fs::path> root = DriveCRoot();
  if (!root.ok()) return {{}, root.error};
  RemoveDeadRunDirectories(root.value);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string building = (root.value / (std::string(kBuildingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(building.data()) == nullptr) return {{}, DosErrorFromErrno(errno)};
    const fs::path lock = fs::path(building) / kLockName;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      ::rmdir(building.c_str());
      if (error == ENOENT) continue;  // another start took the empty directory for a dead one
      return {{}, DosErrorFromErrno(error)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    const std::string suffix = building.substr(building.size() - 6);
    for (int n = 0; n < kAttempts; ++n) {
      const std::string name = kRunPrefix + suffix + (n == 0 ? "" : "-" + std::to_string(n));
      const fs::path final_path = root.value / name;
      if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0) {
        RunDirectory run;
        run.path_ = final_path;
        run.lock_fd_ = fd;
        SetDriveCSubdirectory(name);
        return {std::move(run), DosError::kNone};
      }
      if (errno != EEXIST) break;
    }
    const DosError error = DosErrorFromErrno(errno);
    RemoveLocked(building, fd);
    return {{}, error};
  }
  return {{}, DosError::kAccessDenied};
}

RunDirectory::RunDirectory(RunDirectory&& other) noexcept
    : path_(std::move(other.path_)), lock_fd_(std::exchange(other.lock_fd_, -1)) {}

RunDirectory& RunDirectory::operator=(RunDirectory&& other) noexcept {
  if (this != &other) {
    Leave();
    path_ = std::move(other.path_);
    lock_fd_ = std::exchange(other.lock_fd_, -1);
  }
  return *this;
}

RunDirectory::~RunDirectory() { Leave(); }

void RunDirectory::Leave() {
  if (lock_fd_ < 0) return;
  SetDriveCSubdirectory({});
  if (OnlyTheLockLeft(path_)) {
    RemoveLocked(path_, lock_fd_);
  } else {
    ::close(lock_fd_);
  }
  lock_fd_ = -1;
}

}  // namespace qv::platform
