// Files created below a folder held open by its descriptor, with no symlink
// followed and no way out of it: every path is resolved by the kernel
// relative to the folder (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)
// or, where the kernel lacks openat2, component by component with
// O_NOFOLLOW | O_DIRECTORY. A folder on the way that is swapped for a
// symlink between a check and the open therefore fails the open; one
// renamed out of the folder while an entry is made in it does not keep the
// entry (it is removed again, and the make fails with EXDEV): nothing is
// ever made outside the folder. A path longer than one system call takes
// (PATH_MAX) is walked component by component.
//
// Paths here are host paths relative to the folder, '/' between components;
// ".." and absolute paths are refused by the kernel walk as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qv::platform {

class UnfinishedFile;

// What a failed call saw: the DOS error and the host errno behind it (ELOOP
// or EXDEV for a symlink or an escape on the way, ENOSPC, EACCES, ...).
struct BeneathError {
  DosError error = DosError::kNone;
  int host_errno = 0;
  bool ok() const { return error == DosError::kNone; }
};

// A file as it stands: its device and inode, and its size and modification
// time, which tell whether it was changed since.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const File& file);

class BeneathFolder {
 public:
  BeneathFolder() = default;
  BeneathFolder(BeneathFolder&& other) noexcept;
  BeneathFolder& operator=(BeneathFolder&& other) noexcept;
  BeneathFolder(const BeneathFolder&) = delete;
  BeneathFolder& operator=(const BeneathFolder&) = delete;
  ~BeneathFolder();

  // Opens the folder itself (symlinks to it are followed: it is the
  // caller's choice); `make` creates it and its parents when missing.
  static BeneathError Open(const std::filesystem::path& host_dir, bool make, BeneathFolder& out);

  // Creates a file at `relative`: kExclusive fails with EEXIST when an
  // entry stands there, kReplace truncates an existing file. A symlink at
  // the last component or on the way is refused. `unfinished`, when given,
  // is told of the file from before it is created (unfinished_files.h);
  // the create fails with EINTR when a signal is ending the process.
  enum class CreateKind { kExclusive, kReplace };
  BeneathError CreateFile(std::string_view relative, CreateKind kind, File& out,
                          UnfinishedFile* unfinished = nullptr) const;
  // Makes every missing folder of `relative` (all its components).
  BeneathError MakeFolders(std::string_view relative) const;
  // Removes the file at `relative` (never a folder, never through a symlink).
  BeneathError RemoveFile(std::string_view relative) const;
  // Renames the entry at `from` to `to`. kReplace replaces what stands at
  // `to` (a file or a symlink, never followed; a folder there fails with
  // EISDIR); kNoReplace fails with EEXIST when any entry stands there.
  // Neither path may pass through a symlink on the way.
  enum class RenameKind { kReplace, kNoReplace };
  BeneathError Rename(std::string_view from, std::string_view to, RenameKind kind = RenameKind::kReplace) const;
  // Makes a symlink at `relative` holding `target` (which is not looked
  // at: checking it is the caller's concern); EEXIST when an entry stands
  // there.
  BeneathError MakeSymlink(std::string_view relative, std::string_view target) const;
  // Opens the folder at `relative` for its mode and times (a symlink there
  // or on the way is refused).
  BeneathError OpenFolder(std::string_view relative, File& out) const;
  // Opens the file at `relative` for reading (a symlink there or on the way
  // is refused).
  BeneathError OpenFileToRead(std::string_view relative, File& out) const;
  // What stands at `relative`, unfollowed; kMissing also when a component
  // on the way is missing or no folder.
  EntryKind KindOf(std::string_view relative) const;
  // The entry that stands for `relative` when names are compared without
  // regard to ASCII case: `relative` itself when it exists, else it with
  // its last component spelt as the first case variant (in byte order) in
  // its folder; empty when there is none.
  std::string CaseBlindEntry(std::string_view relative) const;
  // The identity of the regular file at `relative` (unfollowed); nothing
  // for another kind of entry or none.
  std::optional<FileIdentity> IdentityOf(std::string_view relative) const;
  // Whether `relative`, with the symlinks on its way followed as the kernel
  // follows them, leads out of the folder (a ".." above it, an absolute
  // link, or more links than the kernel follows). A component that is
  // missing, or no folder, ends the walk inside.
  bool LeadsOut(std::string_view relative) const;

  bool is_open() const { return fd_ >= 0; }

 private:
  BeneathError OpenExisting(std::string_view relative, int flags, File& out) const;

  int fd_ = -1;
};

// A fresh name beside `path` (in its folder) for an entry written until it
// is whole: `prefix` and six random letters or digits, the generator the
// thread's own (seeded apart), so that threads and runs rarely meet; an
// exclusive create decides.
std::string TemporaryNameBeside(std::string_view path, std::string_view prefix);

// Sets the modification (and access) time of an open file from a DOS packed
// date and time, as SetFileDosTime does by name.
DosError SetDosTime(const File& file, std::uint32_t dos_date_time);
DosError SetUnixTime(const File& file, std::int64_t unix_seconds);
// Sets the permission bits of an open file or folder.
DosError SetUnixMode(const File& file, unsigned mode);

}  // namespace qv::platform
