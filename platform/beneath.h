// Files created below a folder held open by its descriptor, with no symlink
// followed and no way out of it: every path is resolved by the kernel
// relative to the folder (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)
// or, where the kernel lacks openat2, component by component with
// O_NOFOLLOW | O_DIRECTORY. A folder on the way that is swapped for a
// symlink between a check and the open therefore fails the open; nothing is
// ever written outside the folder.
//
// Paths here are host paths relative to the folder, '/' between components;
// ".." and absolute paths are refused by the kernel walk as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/files.h"

namespace qv::platform {

// What a failed call saw: the DOS error and the host errno behind it (ELOOP
// or EXDEV for a symlink or an escape on the way, ENOSPC, EACCES, ...).
struct BeneathError {
  DosError error = DosError::kNone;
  int host_errno = 0;
  bool ok() const { return error == DosError::kNone; }
};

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
  // the last component or on the way is refused.
  enum class CreateKind { kExclusive, kReplace };
  BeneathError CreateFile(std::string_view relative, CreateKind kind, File& out) const;
  // Makes every missing folder of `relative` (all its components).
  BeneathError MakeFolders(std::string_view relative) const;
  // Removes the file at `relative` (never a folder, never through a symlink).
  BeneathError RemoveFile(std::string_view relative) const;
  // Renames the entry at `from` to `to`, replacing what stands at `to` (a
  // file or a symlink, never followed; a folder there fails with EISDIR).
  // Neither path may pass through a symlink on the way.
  BeneathError Rename(std::string_view from, std::string_view to) const;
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

  bool is_open() const { return fd_ >= 0; }

 private:
  BeneathError OpenExisting(std::string_view relative, int flags, File& out) const;

  int fd_ = -1;
};

// Sets the modification (and access) time of an open file from a DOS packed
// date and time, as SetFileDosTime does by name.
DosError SetDosTime(const File& file, std::uint32_t dos_date_time);
DosError SetUnixTime(const File& file, std::int64_t unix_seconds);
// Sets the permission bits of an open file or folder.
DosError SetUnixMode(const File& file, unsigned mode);

// Test seams: a hook run right before every open of a path below a folder
// (to swap a folder for a symlink between a caller's check and the open),
// and the component walk forced in place of openat2. nullptr / false
// disarm them.
using BeneathOpenHook = void (*)(std::string_view relative);
void SetBeneathOpenHook(BeneathOpenHook hook);
void ForceComponentWalk(bool force);

}  // namespace qv::platform
