// The run's working directory below drive C:'s root and its lock.
//
// A start builds its directory under a temporary name (".new-XXXXXX"),
// makes and locks its lock file there, and only then renames it to its
// published name ("run-XXXXXX"); it holds a shared flock on the root
// directory all that time. A clean-up takes a published directory only when
// it can take that directory's lock, and an unpublished one only while it
// holds the root's flock exclusively, that is while no start is building:
// a directory being born is never taken.
//
// Removal always holds the directory's lock: the entries but the lock first,
// then the lock file, then the directory itself. A remover that dies half way
// leaves either a lock-free directory (the next start finishes it) or an
// empty one without a lock, which rmdir removes: a live run's directory is
// never empty, its lock file is in it from the moment it is published.
// Removal goes by descriptor (getdents64, unlinkat, openat) and allocates
// nothing, so the handler of an ending signal runs it too.
#include "platform/run_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/rename_flags.h"
#include "platform/test_hooks.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr char kLockName[] = "lock";
constexpr char kRunPrefix[] = "run-";
constexpr char kBuildingPrefix[] = ".new-";
constexpr int kNameAttempts = 8;
// The signals that end a program by default and that a user or the system
// sends to end it.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The entered run as the ending signals' handler sees it: plain data,
// published by g_entered_set.
struct EnteredRun {
  int root_fd;
  int dir_fd;
  char name[32];  // "run-XXXXXX" or "run-XXXXXX-N"
};
EnteredRun g_entered;
volatile sig_atomic_t g_entered_set = 0;
struct sigaction g_previous_actions[std::size(kEndingSignals)];
bool g_handlers_installed = false;

bool StartsWith(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

int OpenDirectoryAt(int parent_fd, const char* name) {
  return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes every entry of the directory open as `dir_fd`, folders with what
// is in them (a symlink as a link), all but the lock file when `keep_lock`.
// Async-signal-safe. Entries removed while the listing goes on may make it
// skip others, so it lists again until a pass removes nothing.
void EmptyDirectory(int dir_fd, bool keep_lock) {
  alignas(struct dirent64) char buffer[2048];
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(dir_fd, 0, SEEK_SET) != 0) return;
    for (ssize_t got; (got = ::getdents64(dir_fd, reinterpret_cast<struct dirent64*>(buffer), sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name) || (keep_lock && std::strcmp(name, kLockName) == 0)) continue;
        if (::unlinkat(dir_fd, name, 0) == 0) {
          removed = true;
        } else if (errno == EISDIR) {
          const int folder_fd = OpenDirectoryAt(dir_fd, name);
          if (folder_fd < 0) continue;
          EmptyDirectory(folder_fd, false);
          ::close(folder_fd);
          if (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0) removed = true;
        }
      }
    }
  }
}

// Removes the directory `name` below `root_fd`, open as `dir_fd`, whose lock
// the caller holds (and releases after). Async-signal-safe.
void RemoveHeld(int root_fd, int dir_fd, const char* name) {
  EmptyDirectory(dir_fd, true);
  ::unlinkat(dir_fd, kLockName, 0);
  ::unlinkat(root_fd, name, AT_REMOVEDIR);
}

// The lock of a directory of dead or live runs, as a clean-up finds it.
struct FoundLock {
  int fd = -1;           // taken: the run is dead
  bool missing = false;  // no lock file: a start that died before it, or a remover half way
};

// Takes the lock of the directory open as `dir_fd` without waiting; a held
// lock (a live run) or one that is no longer the file standing there is
// neither taken nor missing.
FoundLock TryLock(int dir_fd) {
  const int fd = ::openat(dir_fd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {-1, errno == ENOENT};
  struct stat held;
  struct stat there;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
      ::fstatat(dir_fd, kLockName, &there, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != there.st_dev ||
      held.st_ino != there.st_ino) {
    ::close(fd);
    return {};
  }
  return {fd, false};
}

// The clean-up below the root open as `root_fd`: published directories
// whose lock is free, and unpublished ones while no start is building.
void RemoveDeadRuns(int root_fd) {
  const bool no_births = ::flock(root_fd, LOCK_EX | LOCK_NB) == 0;
  const int listing_fd = ::openat(root_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  std::vector<std::string> candidates;
  if (listing == nullptr && listing_fd >= 0) ::close(listing_fd);
  while (listing != nullptr) {
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (StartsWith(name, kRunPrefix) || (no_births && StartsWith(name, kBuildingPrefix))) candidates.emplace_back(name);
  }
  if (listing != nullptr) ::closedir(listing);
  for (const std::string& name : candidates) {
    const int dir_fd = OpenDirectoryAt(root_fd, name.c_str());  // a symlink there is left alone
    if (dir_fd < 0) continue;
    struct stat st;
    if (::fstat(dir_fd, &st) == 0 && st.st_uid == ::geteuid()) {
      const FoundLock lock = TryLock(dir_fd);
      if (lock.fd >= 0) {
        RemoveHeld(root_fd, dir_fd, name.c_str());
        ::close(lock.fd);
      } else if (lock.missing) {
        ::unlinkat(root_fd, name.c_str(), AT_REMOVEDIR);  // removed only when empty
      }
    }
    ::close(dir_fd);
  }
  if (no_births) ::flock(root_fd, LOCK_UN);
}

// An ending signal removes the entered run's directory, then takes the
// action that was there before (which ends the program).
extern "C" void RemoveOnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_entered_set) {
    g_entered_set = 0;
    RemoveHeld(g_entered.root_fd, g_entered.dir_fd, g_entered.name);
  }
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal_number) ::sigaction(signal_number, &g_previous_actions[i], nullptr);
  }
  ::raise(signal_number);  // delivered once this handler returns
  errno = saved_errno;
}

// Once per process, over whatever handles the ending signals then; an
// ignored signal stays ignored.
void InstallEndingSignalHandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  struct sigaction ours {};
  ours.sa_handler = RemoveOnEndingSignal;
  sigemptyset(&ours.sa_mask);
  for (const int signal_number : kEndingSignals) sigaddset(&ours.sa_mask, signal_number);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &g_previous_actions[i]);
    if (g_previous_actions[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &ours, nullptr);
  }
}

// Closes each descriptor that is open.
void CloseAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

void RemoveDeadRunDirectories(const fs::path& root) {
  const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root_fd < 0) return;
  RemoveDeadRuns(root_fd);
  ::close(root_fd);
}

DosResult<RunDirectory> RunDirectory::Enter(std::string* why_not) {
  const DosResult<fs::path> root = DriveCRoot();
  if (!root.ok()) {
    if (why_not != nullptr) *why_not = DriveCRefusal();
    return {{}, root.error};
  }
  // The host's error, said in words for the caller; the stop's code.
  const auto refuse = [&](const char* what) {
    const int error = errno;
    if (why_not != nullptr) *why_not = std::string(what) + " in " + root.value.string() + ": " + std::strerror(error);
    return DosErrorFromErrno(error);
  };
  const int root_fd = ::open(root.value.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root_fd < 0) return {{}, refuse("cannot open the working folder")};
  RemoveDeadRuns(root_fd);
  InstallEndingSignalHandlers();

  // Born under the root's shared lock: waits while a clean-up removes
  // unfinished births, and keeps every clean-up off this one.
  ::flock(root_fd, LOCK_SH);
  std::string building = (root.value / (std::string(kBuildingPrefix) + "XXXXXX")).string();
  if (::mkdtemp(building.data()) == nullptr) {
    const DosError error = refuse("cannot make the run's directory");
    ::close(root_fd);
    return {{}, error};
  }
  const std::string building_name = fs::path(building).filename().string();
  const int dir_fd = OpenDirectoryAt(root_fd, building_name.c_str());
  const int lock_fd =
      dir_fd < 0 ? -1 : ::openat(dir_fd, kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  test_hooks::DuringRunDirectoryBirth();
  if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const DosError error = refuse("cannot lock the run's directory");
    if (dir_fd >= 0) RemoveHeld(root_fd, dir_fd, building_name.c_str());
    CloseAll({lock_fd, dir_fd, root_fd});
    return {{}, error};
  }

  const std::string suffix = building_name.substr(building_name.size() - 6);
  for (int n = 0; n < kNameAttempts; ++n) {
    const std::string name = kRunPrefix + suffix + (n == 0 ? "" : "-" + std::to_string(n));
    if (RenameNoReplace(root_fd, building_name.c_str(), root_fd, name.c_str()) == 0) {
      ::flock(root_fd, LOCK_UN);
      RunDirectory run;
      run.path_ = root.value / name;
      run.root_fd_ = root_fd;
      run.dir_fd_ = dir_fd;
      run.lock_fd_ = lock_fd;
      g_entered.root_fd = root_fd;
      g_entered.dir_fd = dir_fd;
      std::strncpy(g_entered.name, name.c_str(), sizeof g_entered.name - 1);
      g_entered_set = 1;
      SetDriveCSubdirectory(name);
      return {std::move(run), DosError::kNone};
    }
    if (errno != EEXIST) break;
  }
  const DosError error = refuse("cannot name the run's directory");
  RemoveHeld(root_fd, dir_fd, building_name.c_str());
  CloseAll({lock_fd, dir_fd, root_fd});
  return {{}, error};
}

RunDirectory::RunDirectory(RunDirectory&& other) noexcept
    : path_(std::move(other.path_)),
      root_fd_(std::exchange(other.root_fd_, -1)),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      lock_fd_(std::exchange(other.lock_fd_, -1)) {}

RunDirectory& RunDirectory::operator=(RunDirectory&& other) noexcept {
  if (this != &other) {
    Leave();
    path_ = std::move(other.path_);
    root_fd_ = std::exchange(other.root_fd_, -1);
    dir_fd_ = std::exchange(other.dir_fd_, -1);
    lock_fd_ = std::exchange(other.lock_fd_, -1);
  }
  return *this;
}

RunDirectory::~RunDirectory() { Leave(); }

void RunDirectory::Leave() {
  if (lock_fd_ < 0) return;
  if (g_entered_set && g_entered.dir_fd == dir_fd_) g_entered_set = 0;
  SetDriveCSubdirectory({});
  if (std::uncaught_exceptions() == 0) RemoveHeld(root_fd_, dir_fd_, path_.filename().c_str());
  CloseAll({lock_fd_, dir_fd_, root_fd_});
  lock_fd_ = dir_fd_ = root_fd_ = -1;
}

}  // namespace qv::platform
