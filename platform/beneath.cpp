// Opens below a folder's descriptor: openat2 where the kernel has it (one
// call resolves the whole path, refusing symlinks and escapes), else a walk
// that opens each folder on the way with O_NOFOLLOW | O_DIRECTORY and the
// last component with O_NOFOLLOW. glibc has no openat2 wrapper: it is
// called through syscall(2), and ENOSYS switches to the walk for good. A
// path too long for one call (PATH_MAX) takes the walk as well, and so does
// every path on a host without it (a web page's memory file system).
//
// An entry is made in the folder that holds it, looked up below the folder
// for the make, and that folder is looked up again once it is made: the
// kernel looks a path up before it waits for the folder's lock, so that a
// folder renamed out of the folder meanwhile would take the entry where it
// has gone. An entry made so is removed again, and the make fails.
#include "platform/beneath.h"

#include <fcntl.h>
#include <limits.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/rename_flags.h"
#include "platform/test_hooks.h"
#include "platform/unfinished_files.h"

namespace qv::platform {
namespace {

#if defined(SYS_openat2)
std::atomic<bool> g_no_openat2 = false;  // the kernel answered ENOSYS
#endif

BeneathError Failed(int host_errno) { return {DosErrorFromErrno(host_errno), host_errno}; }

// openat2 below `dir`, or -1 with errno ENOSYS when it cannot be used.
int OpenBeneath(int dir, const std::string& path, int flags, mode_t mode) {
#if !defined(SYS_openat2)
  (void)dir, (void)path, (void)flags, (void)mode;
  errno = ENOSYS;
  return -1;
#else
  if (test_hooks::ComponentWalkForced() || g_no_openat2.load(std::memory_order_relaxed) ||
      path.size() >= PATH_MAX) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  for (;;) {
    const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EINTR || errno == EAGAIN) continue;  // EAGAIN: a rename raced the lookup
    if (errno == ENOSYS) g_no_openat2.store(true, std::memory_order_relaxed);
    return -1;
  }
#endif
}

// Opens the folder `name` inside `dir` without following a symlink; a
// symlink there is ELOOP, another file ENOTDIR.
int OpenFolderIn(int dir, const std::string& name) {
  if (name == "..") {
    errno = EXDEV;
    return -1;
  }
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    if (errno == ENOTDIR && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      errno = ELOOP;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  return fd;
}

// A descriptor closed on scope exit unless it is the folder's own.
class Descriptor {
 public:
  Descriptor(int fd, int borrowed) : fd_(fd), borrowed_(borrowed) {}
  ~Descriptor() {
    if (fd_ >= 0 && fd_ != borrowed_) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0 && fd_ != borrowed_) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  // The descriptor, no longer closed here; a copy of the borrowed one.
  int Release() {
    const int fd = fd_ == borrowed_ ? ::dup(fd_) : fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
  int borrowed_;
};

FileIdentity IdentityFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// What comes before the last '/' of `relative`, else "".
std::string_view FolderPart(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

// The last component of `relative`; false, with errno, when it names no
// entry (empty, "." or "..").
bool SplitLast(std::string_view relative, std::string& last) {
  const std::size_t slash = relative.rfind('/');
  last = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
  if (!last.empty() && last != "." && last != "..") return true;
  errno = last == ".." ? EXDEV : EISDIR;
  return false;
}

// The folder `path` below `root` (`root` itself for ""); -1 with errno on
// failure.
int OpenFolderBelow(int root, const std::string& path) {
  if (path.empty()) return root;
  const int fd = OpenBeneath(root, path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0 || errno != ENOSYS) return fd;
  Descriptor current(root, root);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    const int next = OpenFolderIn(current.get(), part);
    if (next < 0) return -1;
    current.Reset(next);
  }
  return current.get() == root ? root : ::dup(current.get());
}

// The folder that holds the last component of `relative` (opened below
// `root`) and that component; -1 with errno on failure.
int OpenParent(int root, std::string_view relative, std::string& last) {
  if (!SplitLast(relative, last)) return -1;
  return OpenFolderBelow(root, std::string(FolderPart(relative)));
}

bool SameEntry(int a, int b) {
  struct stat sa;
  struct stat sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether `folder`, opened as the folder `path` below `root`, still stands
// there.
bool StillBelow(int root, const std::string& path, int folder) {
  if (folder == root) return true;
  const int again = OpenFolderBelow(root, path);
  if (again < 0) return false;
  const Descriptor held(again, root);
  return SameEntry(again, folder);
}

// Makes the last component of `relative` with `make(folder, name, made)`
// (false with errno on failure; `made` false for an entry that was there)
// in the folder that holds it, which is still to stand there once it is
// made; else the entry made is removed again and the make fails with
// EXDEV. `unfinished`, when given, watches the entry from before the make.
template <typename Make>
bool MakeInParent(int root, std::string_view relative, UnfinishedFile* unfinished, const Make& make) {
  std::string last;
  Descriptor parent(OpenParent(root, relative, last), root);
  if (parent.get() < 0) return false;
  test_hooks::BeforeOpenBeneath(relative);
  const int folder = parent.get();
  // The watch takes the folder over, and keeps it until the file is done.
  if (unfinished && !unfinished->Announce(parent.Release(), last)) {
    errno = EINTR;
    return false;
  }
  bool made_new = true;
  const bool made = make(folder, last.c_str(), made_new);
  const int make_errno = errno;
  if (made && !StillBelow(root, std::string(FolderPart(relative)), folder)) {
    if (made_new) ::unlinkat(folder, last.c_str(), 0);
    if (unfinished) unfinished->Created(false);
    errno = EXDEV;
    return false;
  }
  if (unfinished) unfinished->Created(made && made_new);
  errno = make_errno;
  return made;
}

// Puts the components of `path` on `pending` so that its first is taken
// (from the back) next.
void PushComponents(std::vector<std::string>& pending, std::string_view path) {
  std::size_t end = path.size();
  for (;;) {
    const std::size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    const std::size_t begin = slash == std::string_view::npos || end == 0 ? 0 : slash + 1;
    pending.emplace_back(path.substr(begin, end - begin));
    if (begin == 0) return;
    end = slash;
  }
}

}  // namespace

BeneathFolder::BeneathFolder(BeneathFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

BeneathFolder& BeneathFolder::operator=(BeneathFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

BeneathFolder::~BeneathFolder() {
  if (fd_ >= 0) ::close(fd_);
}

BeneathError BeneathFolder::Open(const std::filesystem::path& host_dir, bool make, BeneathFolder& out) {
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(host_dir, ec);
    if (ec) return Failed(ec.value());
  }
  const int fd = ::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  out = BeneathFolder();
  out.fd_ = fd;
  return {};
}

BeneathError BeneathFolder::CreateFile(std::string_view relative, CreateKind kind, File& out,
                                       UnfinishedFile* unfinished) const {
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
  // A file replaced is truncated only once its folder is known to stand
  // below: one made is new (O_EXCL), one opened without O_CREAT was there.
  File opened;
  bool existed = false;
  const bool made = MakeInParent(fd_, relative, unfinished, [&](int parent, const char* name, bool& made_new) {
    int fd = ::openat(parent, name, kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST && kind == CreateKind::kReplace) {
      existed = true;
      made_new = false;
      fd = ::openat(parent, name, kFlags);
    }
    if (fd >= 0) opened = File(fd);
    return fd >= 0;
  });
  if (!made) return Failed(errno);  // `opened` closes what was opened
  if (existed && ::ftruncate(opened.fd(), 0) != 0) return Failed(errno);
  out = std::move(opened);
  return {};
}

BeneathError BeneathFolder::MakeFolders(std::string_view relative) const {
  // The folders on the way are walked by descriptor, each made where it is
  // missing. At the end the last one is looked up again below the folder:
  // one renamed away meanwhile took what was made in it after, which is
  // removed again (from the last one up, by "..": where they are now).
  Descriptor current(fd_, fd_);
  std::vector<std::pair<std::string, bool>> since_made;  // the components from the first one made, made or not
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string part(relative.substr(start, end - start));
    const std::string_view so_far = relative.substr(0, end);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return Failed(EXDEV);
    test_hooks::BeforeOpenBeneath(so_far);
    const bool made = ::mkdirat(current.get(), part.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return Failed(errno);
    if (made || !since_made.empty()) since_made.emplace_back(part, made);
    const int next = OpenFolderIn(current.get(), part);
    if (next < 0) return Failed(errno);
    current.Reset(next);
  }
  if (since_made.empty() || StillBelow(fd_, std::string(relative), current.get())) return {};
  for (auto made = since_made.rbegin(); made != since_made.rend(); ++made) {
    const int up = ::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) break;
    current.Reset(up);
    if (made->second) ::unlinkat(current.get(), made->first.c_str(), AT_REMOVEDIR);
  }
  return Failed(EXDEV);
}

BeneathError BeneathFolder::RemoveFile(std::string_view relative) const {
  test_hooks::BeforeOpenBeneath(relative);
  if (const DosError armed = test_hooks::ArmedFailure(FailingCall::kRemove); armed != DosError::kNone) return {armed, 0};
  std::string last;
  const int parent = OpenParent(fd_, relative, last);
  if (parent < 0) return Failed(errno);
  Descriptor held(parent, fd_);
  if (::unlinkat(parent, last.c_str(), 0) != 0) return Failed(errno);
  return {};
}

BeneathError BeneathFolder::Rename(std::string_view from, std::string_view to, RenameKind kind) const {
  test_hooks::BeforeOpenBeneath(to);
  std::string from_last;
  const int from_parent = OpenParent(fd_, from, from_last);
  if (from_parent < 0) return Failed(errno);
  Descriptor from_held(from_parent, fd_);
  // Mostly both in one folder: its descriptor serves both names.
  const bool one_folder = FolderPart(from) == FolderPart(to);
  std::string to_last;
  const int to_parent = one_folder ? (SplitLast(to, to_last) ? from_parent : -1) : OpenParent(fd_, to, to_last);
  if (to_parent < 0) return Failed(errno);
  Descriptor to_held(to_parent, one_folder ? from_parent : fd_);
  if (kind == RenameKind::kNoReplace) {
    if (RenameNoReplace(from_parent, from_last.c_str(), to_parent, to_last.c_str()) == 0) return {};
    if (errno != EINVAL) return Failed(errno);
    // A file system without RENAME_NOREPLACE: a hard link fails as well
    // where an entry stands.
    if (::linkat(from_parent, from_last.c_str(), to_parent, to_last.c_str(), 0) != 0) return Failed(errno);
    (void)::unlinkat(from_parent, from_last.c_str(), 0);  // the file is in place; at worst a second name stays
    return {};
  }
  // What stands at `to` is swapped to `from` and removed there, rather
  // than renamed over: ext4 writes a file's data out before it renames it
  // over another (a synchronous write a file, seven times the time of a
  // whole extraction over many small files), and an exchange is not such a
  // rename. Where nothing stands at `to`, or the file system cannot
  // exchange, it is a plain rename; a folder swapped out goes back.
  if (RenameExchange(from_parent, from_last.c_str(), to_parent, to_last.c_str()) == 0) {
    if (::unlinkat(from_parent, from_last.c_str(), 0) == 0) return {};
    const int removing = errno;
    (void)RenameExchange(from_parent, from_last.c_str(), to_parent, to_last.c_str());
    return Failed(removing == EISDIR || removing == EPERM ? EISDIR : removing);
  }
  if (errno != ENOENT && errno != EINVAL) return Failed(errno);
  if (::renameat(from_parent, from_last.c_str(), to_parent, to_last.c_str()) != 0) return Failed(errno);
  return {};
}

BeneathError BeneathFolder::MakeSymlink(std::string_view relative, std::string_view target) const {
  const std::string held_target(target);
  const bool made = MakeInParent(fd_, relative, nullptr, [&](int parent, const char* name, bool&) {
    return ::symlinkat(held_target.c_str(), parent, name) == 0;
  });
  if (!made) return Failed(errno);
  return {};
}

BeneathError BeneathFolder::OpenFolder(std::string_view relative, File& out) const {
  return OpenExisting(relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, out);
}

BeneathError BeneathFolder::OpenFileToRead(std::string_view relative, File& out) const {
  return OpenExisting(relative, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, out);
}

BeneathError BeneathFolder::OpenExisting(std::string_view relative, int flags, File& out) const {
  test_hooks::BeforeOpenBeneath(relative);
  int fd = OpenBeneath(fd_, std::string(relative), flags, 0);
  if (fd < 0 && errno == ENOSYS) {
    std::string last;
    const int parent = OpenParent(fd_, relative, last);
    if (parent < 0) return Failed(errno);
    Descriptor held(parent, fd_);
    fd = ::openat(parent, last.c_str(), flags);
  }
  if (fd < 0) return Failed(errno);
  out = File(fd);
  return {};
}

EntryKind BeneathFolder::KindOf(std::string_view relative) const {
  std::string last;
  const int parent = OpenParent(fd_, relative, last);
  if (parent < 0) return EntryKind::kMissing;
  Descriptor held(parent, fd_);
  struct stat st;
  if (::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kMissing;
  if (S_ISLNK(st.st_mode)) return EntryKind::kSymlink;
  if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

std::string BeneathFolder::CaseBlindEntry(std::string_view relative) const {
  std::string last;
  const int parent = OpenParent(fd_, relative, last);
  if (parent < 0) return {};
  Descriptor held(parent, fd_);
  struct stat st;
  if (::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::string(relative);
  std::string variant;
  if (!detail::ListCaseVariant(parent, ".", last, variant) || variant.empty()) return {};
  const std::string_view folder = FolderPart(relative);
  return folder.empty() ? variant : std::string(folder) + "/" + variant;
}

std::optional<FileIdentity> BeneathFolder::IdentityOf(std::string_view relative) const {
  std::string last;
  const int parent = OpenParent(fd_, relative, last);
  if (parent < 0) return std::nullopt;
  Descriptor held(parent, fd_);
  struct stat st;
  if (::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityFrom(st);
}

std::optional<FileIdentity> IdentityOf(const File& file) {
  struct stat st;
  if (!file.is_open() || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityFrom(st);
}

std::string TemporaryNameBeside(std::string_view path, std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random(std::random_device{}());
  std::string name(prefix);
  for (int k = 0; k < 6; ++k) name += kLetters[random() % (sizeof kLetters - 1)];
  const std::string_view folder = FolderPart(path);
  return folder.empty() ? name : std::string(folder) + "/" + name;
}

bool BeneathFolder::LeadsOut(std::string_view relative) const {
  constexpr int kMostLinks = 40;  // the kernel's MAXSYMLINKS
  std::vector<std::string> pending;
  PushComponents(pending, relative);
  Descriptor current(fd_, fd_);
  long depth = 0;  // of `current` below the folder
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth == 0) return true;
      const int up = ::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0) return true;
      current.Reset(up);
      --depth;
      continue;
    }
    struct stat st;
    if (::fstatat(current.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t length = ::readlinkat(current.get(), part.c_str(), target.data(), target.size());
      if (++links > kMostLinks || length <= 0) return true;
      target.resize(static_cast<std::size_t>(length));
      if (target.front() == '/') return true;
      PushComponents(pending, target);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return false;
    const int next = OpenFolderIn(current.get(), part);
    if (next < 0) return true;  // no longer the folder it was a moment ago
    current.Reset(next);
    ++depth;
  }
  return false;
}

DosError SetUnixTime(const File& file, std::int64_t unix_seconds) {
  if (const DosError armed = test_hooks::ArmedFailure(FailingCall::kSetTime); armed != DosError::kNone) return armed;
  const timespec times[2] = {{static_cast<time_t>(unix_seconds), 0}, {static_cast<time_t>(unix_seconds), 0}};
  if (::futimens(file.fd(), times) != 0) return DosErrorFromErrno(errno);
  return DosError::kNone;
}

DosError SetUnixMode(const File& file, unsigned mode) {
  if (::fchmod(file.fd(), static_cast<mode_t>(mode)) != 0) return DosErrorFromErrno(errno);
  return DosError::kNone;
}

DosError SetDosTime(const File& file, std::uint32_t dos_date_time) {
  return SetUnixTime(file, UnixFromDosDateTime(dos_date_time));
}

}  // namespace qv::platform
