// Extraction of one member from its local header into a file, in two steps
// a caller may also take on its own to decode a member elsewhere (the local
// header, then the data), and the checks on the output name that keep every
// file inside the target directory (the part of a path taken from a stored
// name must also pass platform::StaysInCurrentDirectory).
#pragma once

#include <cstdint>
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

struct MemberIo;

// What a member's local header says of its data, as extraction takes it:
// where it starts, its time, flags and method, and its CRC and sizes (those
// of the central entry when flag bit 3 leaves them to a descriptor).
struct MemberData {
  std::int64_t data_start = 0;
  std::uint32_t dos_date_time = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::int64_t compressed_size = 0;
  std::int64_t uncompressed_size = 0;
};

// Reads and checks the local header of the member whose central entry is
// `entry`: 0, or -3 (its data starts beyond the file), -4 (no local header),
// -6 (method), -7 (encrypted).
[[nodiscard]] ArchiveResult FindMemberData(platform::File& archive, const DirectoryCursor& entry, MemberData& data);

// Decodes the member's data from `archive` through `io`, whose output (a
// file or a block writer) and progress the caller has set; the rest of io
// is set here, and its window lives for this call only. 0 when the data
// gives the stated size and CRC, else -1 (CRC differs, or more than the
// stated size), -2 (cannot write), -3 (data ends early), -4 (malformed
// data), -6 (shrunk with an unknown compressed size).
[[nodiscard]] ArchiveResult DecodeMemberData(platform::File& archive, const MemberData& data, MemberIo& io);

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
