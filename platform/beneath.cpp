// Opens below a folder's descriptor: openat2 where the kernel has it (one
// call resolves the whole path, refusing symlinks and escapes), else a walk
// that opens each folder on the way with O_NOFOLLOW | O_DIRECTORY and the
// last component with O_NOFOLLOW. glibc has no openat2 wrapper: it is
// called through syscall(2), and ENOSYS switches to the walk for good.
#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace qv::platform {
namespace {

BeneathOpenHook g_open_hook = nullptr;
bool g_force_walk = false;
bool g_no_openat2 = false;  // the kernel answered ENOSYS

BeneathError Failed(int host_errno) { return {DosErrorFromErrno(host_errno), host_errno}; }

void RunHook(std::string_view relative) {
  if (g_open_hook) g_open_hook(relative);
}

// openat2 below `dir`, or -1 with errno ENOSYS when it cannot be used.
int OpenBeneath(int dir, const std::string& path, int flags, mode_t mode) {
  if (g_force_walk || g_no_openat2) {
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
    if (errno == ENOSYS) g_no_openat2 = true;
    return -1;
  }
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

 private:
  int fd_;
  int borrowed_;
};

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

// The folder that holds the last component of `relative` (opened below
// `root`) and that component; -1 with errno on failure.
int OpenParent(int root, std::string_view relative, std::string& last) {
  if (!SplitLast(relative, last)) return -1;
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return root;
  const std::string parent(relative.substr(0, slash));
  const int fd = OpenBeneath(root, parent, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0 || errno != ENOSYS) return fd;
  Descriptor current(root, root);
  std::size_t start = 0;
  while (start <= parent.size()) {
    std::size_t end = parent.find('/', start);
    if (end == std::string::npos) end = parent.size();
    const std::string part = parent.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    const int next = OpenFolderIn(current.get(), part);
    if (next < 0) return -1;
    current.Reset(next);
  }
  const int fd_out = current.get() == root ? root : ::dup(current.get());
  return fd_out;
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

BeneathError BeneathFolder::CreateFile(std::string_view relative, CreateKind kind, File& out) const {
  RunHook(relative);
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (kind == CreateKind::kExclusive ? O_EXCL : O_TRUNC);
  int fd = OpenBeneath(fd_, std::string(relative), flags, 0666);
  if (fd < 0 && errno == ENOSYS) {
    std::string last;
    const int parent = OpenParent(fd_, relative, last);
    if (parent < 0) return Failed(errno);
    Descriptor held(parent, fd_);
    fd = ::openat(parent, last.c_str(), flags, 0666);
  }
  if (fd < 0) return Failed(errno);
  out = File(fd);
  return {};
}

BeneathError BeneathFolder::MakeFolders(std::string_view relative) const {
  RunHook(relative);
  Descriptor current(fd_, fd_);
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string part(relative.substr(start, end - start));
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return Failed(EXDEV);
    if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST) return Failed(errno);
    const int next = OpenFolderIn(current.get(), part);
    if (next < 0) return Failed(errno);
    current.Reset(next);
  }
  return {};
}

BeneathError BeneathFolder::RemoveFile(std::string_view relative) const {
  RunHook(relative);
  if (const DosError armed = detail::ArmedFailure(FailingCall::kRemove); armed != DosError::kNone) return {armed, 0};
  std::string last;
  const int parent = OpenParent(fd_, relative, last);
  if (parent < 0) return Failed(errno);
  Descriptor held(parent, fd_);
  if (::unlinkat(parent, last.c_str(), 0) != 0) return Failed(errno);
  return {};
}

BeneathError BeneathFolder::Rename(std::string_view from, std::string_view to) const {
  RunHook(to);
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
  // What stands at `to` is swapped to `from` and removed there, rather
  // than renamed over: ext4 writes a file's data out before it renames it
  // over another (a synchronous write a file, seven times the time of a
  // whole extraction over many small files), and an exchange is not such a
  // rename. Where nothing stands at `to`, or the file system cannot
  // exchange, it is a plain rename; a folder swapped out goes back.
  if (::renameat2(from_parent, from_last.c_str(), to_parent, to_last.c_str(), RENAME_EXCHANGE) == 0) {
    if (::unlinkat(from_parent, from_last.c_str(), 0) == 0) return {};
    const int removing = errno;
    (void)::renameat2(from_parent, from_last.c_str(), to_parent, to_last.c_str(), RENAME_EXCHANGE);
    return Failed(removing == EISDIR || removing == EPERM ? EISDIR : removing);
  }
  if (errno != ENOENT && errno != EINVAL) return Failed(errno);
  if (::renameat(from_parent, from_last.c_str(), to_parent, to_last.c_str()) != 0) return Failed(errno);
  return {};
}

BeneathError BeneathFolder::MakeSymlink(std::string_view relative, std::string_view target) const {
  RunHook(relative);
  std::string last;
  const int parent = OpenParent(fd_, relative, last);
  if (parent < 0) return Failed(errno);
  Descriptor held(parent, fd_);
  if (::symlinkat(std::string(target).c_str(), parent, last.c_str()) != 0) return Failed(errno);
  return {};
}

BeneathError BeneathFolder::OpenFolder(std::string_view relative, File& out) const {
  return OpenExisting(relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, out);
}

BeneathError BeneathFolder::OpenFileToRead(std::string_view relative, File& out) const {
  return OpenExisting(relative, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, out);
}

BeneathError BeneathFolder::OpenExisting(std::string_view relative, int flags, File& out) const {
  RunHook(relative);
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

DosError SetUnixTime(const File& file, std::int64_t unix_seconds) {
  if (const DosError armed = detail::ArmedFailure(FailingCall::kSetTime); armed != DosError::kNone) return armed;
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

void SetBeneathOpenHook(BeneathOpenHook hook) { g_open_hook = hook; }
void ForceComponentWalk(bool force) { g_force_walk = force; }

}  // namespace qv::platform
