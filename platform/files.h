// The DOS file services on the host.
//
// DOS names become host paths here: '\' and '/' both separate components,
// ".\" is the current directory, and every component is found without
// regard to ASCII case, as DOS does (a member stored as FONT1.BIN is opened
// as font1.bin). Creating a name that exists in another case reuses that
// file. Drive C: is a private per-user directory (see DriveCRoot), and the
// run's own directory in it while a run holds one; any other drive letter is
// error 3.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace qv::platform {

// Drive C: is the first of these that passes: $XDG_RUNTIME_DIR/quenvora
// when that is set and usable, ${TMPDIR:-/tmp}/quenvora-<uid>, and
// ${XDG_CACHE_HOME:-~/.cache}/quenvora; made with mode 0700. A symlink
// there, another file type or a directory owned by another user is refused
// (error 5 when every place is), and a place refused before the one taken is
// named on stderr ("PROGRAM: working in P, since Q belongs to another
// user"). It is resolved and checked once; a later call checks again only
// when the directory is no longer the one that passed (gone, replaced, its
// owner or mode changed).
DosResult<std::filesystem::path> DriveCRoot();
// Why DriveCRoot refused at its last check, in words ("/tmp/quenvora-1000
// belongs to another user (uid 1001)"); empty when it passed.
const std::string& DriveCRefusal();

// Points drive C: at `root` (tests); an empty path returns to the default.
// Either way drive C: is resolved and checked again at its next use.
void SetDriveCRoot(const std::filesystem::path& root);

// While a run holds its working directory (platform/run_directory.h),
// drive C: names (c:\x) resolve inside `name`, a directory of
// DriveCRoot; an empty name returns them to the root.
void SetDriveCSubdirectory(const std::string& name);

// The host path of an existing DOS name, or where a new file of that name
// goes; the last component keeps its spelling unless a case variant exists.
DosResult<std::filesystem::path> HostPath(std::string_view dos_name);

// What stands at a DOS name's host path, seen without following a symlink
// there; kMissing also when the name cannot be resolved.
enum class EntryKind { kMissing, kDirectory, kSymlink, kOther };
EntryKind EntryKindOf(std::string_view dos_name);

// A DOS name resolved once, for a caller that makes several calls on the
// same name in a row (is it there, create it, set its time): each call then
// skips the lookup. Valid as long as the names on its way stay as they were.
// A name ending in '\', '/' or a drive ("c:") names a directory: it is not
// looked up, and opening, creating or stamping it as a file is error 3.
struct ResolvedName {
  DosResult<std::filesystem::path> host;  // HostPath's answer, or error 3 for a directory name
};
ResolvedName ResolveName(std::string_view dos_name);

enum class CreateMode { kFollowSymlinks, kNoSymlinks };

// An open file handle; closed by Close or, without a result, by the destructor.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  static DosResult<File> OpenRead(std::string_view dos_name);
  static DosResult<File> OpenRead(const ResolvedName& name);
  // Creates or truncates; kNoSymlinks refuses (error 5) to write through a
  // symlink at the final component.
  static DosResult<File> Create(std::string_view dos_name, CreateMode mode = CreateMode::kFollowSymlinks);
  static DosResult<File> Create(const ResolvedName& name, CreateMode mode = CreateMode::kFollowSymlinks);

  // Block read and write: the count actually transferred.
  DosResult<std::size_t> Read(std::span<std::uint8_t> buffer);
  DosResult<std::size_t> Write(std::span<const std::uint8_t> data);
  DosError Seek(std::int64_t position);
  DosResult<std::int64_t> Size() const;
  // Waits until the file's data (and its size) are on the disk
  // (fdatasync).
  DosError SyncData();
  DosError Close();
  // Another descriptor on the same open file (not its name, which may
  // have changed), with a position of its own, for reading.
  DosResult<File> OpenAgain() const;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  friend class BeneathFolder;  // creates files below a folder's descriptor
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

DosError EraseFile(std::string_view dos_name);
DosResult<std::string> CurrentDirectory();  // host path of the current directory
DosError ChangeDirectory(std::string_view dos_name);
DosError MakeDirectory(std::string_view dos_name);

// The file's modification time as a DOS packed value: time in the low 16
// bits (hour 5, minute 6, seconds/2 5), date in the high 16 (year-1980 7,
// month 4, day 5), in local time.
DosResult<std::uint32_t> GetFileDosTime(std::string_view dos_name);
DosError SetFileDosTime(std::string_view dos_name, std::uint32_t dos_date_time);
DosError SetFileDosTime(const ResolvedName& name, std::uint32_t dos_date_time);

// Local time <-> DOS packed value. Times before 1980 become 1980-01-01
// 00:00:00 and times after 2107 the last DOS second; odd seconds round down.
// Month 0 and day 0 (found in some archives) are read as 1.
std::uint32_t DosDateTimeFromUnix(std::int64_t unix_seconds);
std::int64_t UnixFromDosDateTime(std::uint32_t dos_date_time);

namespace detail {
// Lists the folder `dir` (relative to the folder descriptor `dir_fd`, or
// AT_FDCWD) for its first entry in byte order that equals `name` without
// regard to ASCII case, into `variant` (empty when there is none); false
// when it cannot be listed (missing, not a folder, not readable).
bool ListCaseVariant(int dir_fd, const char* dir, std::string_view name, std::string& variant);
}  // namespace detail

}  // namespace qv::platform
