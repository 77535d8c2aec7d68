// The DOS file services on the host: open, create, block read and write,
// seek, size, close, erase and the directory calls, each answering with a
// DOS error code. Names go through HostPath first.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/test_hooks.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

DosError LastError() { return DosErrorFromErrno(errno); }

// A name ending in a separator or a drive ("pics\", "c:") names a directory;
// DOS answers "path not found" when it is opened, created or erased as a
// file. The host would otherwise see the directory's name without the
// separator, and create would make a file of it.
bool NamesDirectory(std::string_view dos_name) {
  return !dos_name.empty() && (dos_name.back() == '\\' || dos_name.back() == '/' || dos_name.back() == ':');
}

}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

ResolvedName ResolveName(std::string_view dos_name) {
  if (NamesDirectory(dos_name)) return {{{}, DosError::kPathNotFound}};
  return {HostPath(dos_name)};
}

DosResult<File> File::OpenRead(std::string_view dos_name) { return OpenRead(ResolveName(dos_name)); }

DosResult<File> File::OpenRead(const ResolvedName& name) {
  if (!name.host.ok()) return {File(), name.host.error};
  int fd = ::open(name.host.value.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {File(), LastError()};
  File file(fd);
  // DOS cannot open a directory as a file.
  struct stat st;
  if (::fstat(fd, &st) != 0) return {File(), LastError()};
  if (S_ISDIR(st.st_mode)) return {File(), DosError::kAccessDenied};
  return {std::move(file), DosError::kNone};
}

DosResult<File> File::Create(std::string_view dos_name, CreateMode mode) { return Create(ResolveName(dos_name), mode); }

DosResult<File> File::Create(const ResolvedName& name, CreateMode mode) {
  if (!name.host.ok()) return {File(), name.host.error};
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (mode == CreateMode::kNoSymlinks) flags |= O_NOFOLLOW;
  int fd = ::open(name.host.value.c_str(), flags, 0644);
  if (fd < 0) {
    if (mode == CreateMode::kNoSymlinks && errno == ELOOP) return {File(), DosError::kAccessDenied};
    return {File(), LastError()};
  }
  return {File(fd), DosError::kNone};
}

DosResult<std::size_t> File::Read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return {0, DosError::kInvalidHandle};
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t got = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;  // the error shows at the next call
      return {0, LastError()};
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return {done, DosError::kNone};
}

DosResult<std::size_t> File::Write(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return {0, DosError::kInvalidHandle};
  data = data.first(test_hooks::StoredLength(data.size()));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = ::write(fd_, data.data() + done, data.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;  // a short count, as DOS reports a full disk
      return {0, LastError()};
    }
    if (put == 0) break;
    done += static_cast<std::size_t>(put);
  }
  return {done, DosError::kNone};
}

DosError File::Seek(std::int64_t position) {
  if (fd_ < 0) return DosError::kInvalidHandle;
  if (const DosError armed = test_hooks::ArmedFailure(FailingCall::kSeek); armed != DosError::kNone) return armed;
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return LastError();
  return DosError::kNone;
}

DosResult<std::int64_t> File::Size() const {
  if (fd_ < 0) return {0, DosError::kInvalidHandle};
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {0, LastError()};
  return {static_cast<std::int64_t>(st.st_size), DosError::kNone};
}

DosResult<File> File::OpenAgain() const {
  if (fd_ < 0) return {File(), DosError::kInvalidHandle};
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {File(), LastError()};
  return {File(fd), DosError::kNone};
}

DosError File::SyncData() {
  if (fd_ < 0) return DosError::kInvalidHandle;
  if (const DosError armed = test_hooks::ArmedFailure(FailingCall::kSync); armed != DosError::kNone) return armed;
  if (::fdatasync(fd_) != 0) return LastError();
  return DosError::kNone;
}

DosError File::Close() {
  if (fd_ < 0) return DosError::kInvalidHandle;
  if (const DosError armed = test_hooks::ArmedFailure(FailingCall::kClose); armed != DosError::kNone) return armed;
  int result = ::close(fd_);
  fd_ = -1;
  // Linux releases the descriptor even when close is interrupted.
  if (result != 0 && errno != EINTR) return LastError();
  return DosError::kNone;
}

DosError EraseFile(std::string_view dos_name) {
  if (NamesDirectory(dos_name)) return DosError::kPathNotFound;
  DosResult<fs::path> path = HostPath(dos_name);
  if (!path.ok()) return path.error;
  if (::unlink(path.value.c_str()) != 0) return LastError();
  return DosError::kNone;
}

DosResult<std::string> CurrentDirectory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return {{}, DosErrorFromErrno(ec.value())};
  return {cwd.string(), DosError::kNone};
}

DosError ChangeDirectory(std::string_view dos_name) {
  DosResult<fs::path> path = HostPath(dos_name);
  if (!path.ok()) return path.error;
  if (::chdir(path.value.c_str()) != 0) {
    // DOS names a missing directory "path not found".
    return errno == ENOENT ? DosError::kPathNotFound : LastError();
  }
  return DosError::kNone;
}

DosError MakeDirectory(std::string_view dos_name) {
  DosResult<fs::path> path = HostPath(dos_name);
  if (!path.ok()) return path.error;
  if (::mkdir(path.value.c_str(), 0777) != 0) {
    return errno == ENOENT ? DosError::kPathNotFound : LastError();
  }
  return DosError::kNone;
}

}  // namespace qv::platform
