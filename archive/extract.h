// Extraction of one member from its local header into a file, and the
// checks on the output name that keep every file inside the target
// directory (the part of a path taken from a stored name must also pass
// platform::StaysInCurrentDirectory).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "archive/directory.h"
#include "archive/reports.h"
#include "platform/beneath.h"
#include "platform/files.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

// The target directory of one extraction, opened at its first output and
// then held by its descriptor, so that every output is created below it.
struct TargetFolder {
  std::string dos_name;  // as the caller named it, ending in '\'
  platform::BeneathFolder folder;
  std::filesystem::path host;  // its host path, once open
  // Opens it, first making its missing directories as a member's would be
  // made; false when it cannot be made or opened.
  bool EnsureOpen();
};

// Extracts the member whose central entry is `entry` from the open
// `archive` to `output_path` (a path ending in '\' or '/' makes the
// directories only), whose host name `output_name` was resolved by the
// caller; the files and directories are made below `target`. 0, or -1 (CRC
// differs, or the data gives more than the stated size; file deleted), -2
// (cannot create or write), -3 (data ends early), -4 (no local header,
// malformed data), -6 (method), -7 (encrypted). A failure never leaves the
// output file behind. A local header with flag bit 3 takes sizes and CRC
// from `entry`. No more than the stated size is ever written.
// Its progress goes to `reports`.
[[nodiscard]] ArchiveResult ExtractMember(platform::File& archive, TargetFolder& target, std::string_view output_path,
                                          const platform::ResolvedName& output_name, const DirectoryCursor& entry,
                                          CallReports& reports);

// True when the file can be opened read-only (a directory cannot).
bool FileIsPresent(const platform::ResolvedName& path);

// True when a directory component of `stored_part`, below `target_dir`,
// exists as a symlink (the walk must not follow it out of the target).
bool PassesThroughSymlink(std::string_view target_dir, std::string_view stored_part);

}  // namespace qv::archive
