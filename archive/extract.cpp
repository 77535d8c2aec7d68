// Extraction: the walk over the matching members of an archive, one
// member's local header, output file and directories, the stored method,
// the CRC check and the time stamp.
//
// Output names are kept inside the target directory: the part of a path
// that comes from a stored name may not be absolute, name a drive or climb
// with "..", and no directory of it may be a symlink; output files are
// created without following a symlink. Such a member fails with -2 and
// nothing is written.
#include "archive/extract.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "archive/member_io.h"
#include "archive/names.h"
#include "archive/reports.h"
#include "archive/zip/records.h"
#include "platform/dos_names.h"
#include "platform/keyboard.h"
#include "platform/runtime_error.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

using zip::LocalHeader;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A file error the reader does not handle stops the program, reported at
// the line that called this.
void StopOnError(platform::DosError error, platform::SourceLocation where = platform::SourceLocation::current()) {
  if (error != platform::DosError::kNone) platform::RuntimeStop(platform::Code(error), where);
}

// The host path of `name` relative to the target folder ('/' between
// components); empty when it cannot be resolved.
std::string RelativeToTarget(const TargetFolder& target, const platform::DosResult<std::filesystem::path>& name) {
  if (!name.ok()) return {};
  return name.value.lexically_relative(target.host).generic_string();
}

// Creates every missing directory on the way to the last component of
// `path`, below the target folder; stops at the first one that cannot be
// made.
void MakeDirectoriesFor(const TargetFolder& target, std::string_view path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (!IsSeparator(path[i]) || IsSeparator(path[i - 1])) continue;
    const std::string prefix(path.substr(0, i));
    if (platform::EntryKindOf(prefix) != platform::EntryKind::kMissing) continue;
    const std::string relative = RelativeToTarget(target, platform::HostPath(prefix));
    if (relative.empty() || !target.folder.MakeFolders(relative).ok()) return;
  }
}

// The stored method: the data is copied in chunks of up to 32768 bytes.
ArchiveResult CopyStored(MemberIo& io) {
  while (io.compressed_read < io.compressed_size) {
    const auto chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(io.compressed_size - io.compressed_read, static_cast<std::int64_t>(kWindowSize)));
    auto got = io.archive->Read(std::span<std::uint8_t>(io.window, chunk));
    if (!got.ok() || got.value != chunk) return kCannotRead;
    if (!io.FlushWindow(chunk)) return kCannotWrite;
    io.compressed_read += static_cast<std::int64_t>(chunk);
    platform::DrainKeystrokes();
  }
  return kOk;
}

ArchiveResult RunMethod(std::uint16_t method, MemberIo& io) {
  switch (method) {
    case 0: return CopyStored(io);
    case 1: return Unshrink(io);
    case 6: return Explode(io);
    case 8: return Inflate(io);
    default: return kUnsupportedMethod;
  }
}

}  // namespace

bool TargetFolder::EnsureOpen() {
  if (folder.is_open()) return true;
  // The target's own directories are made by name, as the walk made them
  // before: they are the caller's choice, not the archive's.
  for (std::size_t i = 1; i < dos_name.size(); ++i) {
    if (!IsSeparator(dos_name[i]) || IsSeparator(dos_name[i - 1])) continue;
    const std::string prefix = dos_name.substr(0, i);
    if (platform::EntryKindOf(prefix) == platform::EntryKind::kMissing && platform::MakeDirectory(prefix) != platform::DosError::kNone)
      return false;
  }
  const platform::DosResult<std::filesystem::path> found = platform::HostPath(dos_name);
  if (!found.ok() || !platform::BeneathFolder::Open(found.value, false, folder).ok()) return false;
  host = found.value.lexically_normal();
  return true;
}

std::uint32_t SupportedMethodSet() { return 1u << 0 | 1u << 1 | 1u << 6 | 1u << 8; }

std::string ToZeroTerminated(std::string_view text) { return std::string(text); }

bool FileIsPresent(const platform::ResolvedName& path) { return platform::File::OpenRead(path).ok(); }

bool PassesThroughSymlink(std::string_view target_dir, std::string_view stored_part) {
  for (std::size_t i = 0; i < stored_part.size(); ++i) {
    if (!IsSeparator(stored_part[i])) continue;
    const std::string prefix = std::string(target_dir) + std::string(stored_part.substr(0, i));
    const platform::EntryKind kind = platform::EntryKindOf(prefix);
    if (kind == platform::EntryKind::kMissing) return false;  // nothing deeper exists either
    if (kind == platform::EntryKind::kSymlink) return true;
  }
  return false;
}

ArchiveResult FindMemberData(platform::File& archive, const DirectoryCursor& entry, MemberData& data) {
  auto archive_size = archive.Size();
  if (!archive_size.ok()) return kCannotRead;

  std::uint8_t bytes[LocalHeader::kBytes];
  const std::int64_t header_offset = entry.header_offset;
  if (header_offset + static_cast<std::int64_t>(LocalHeader::kBytes) > archive_size.value ||
      archive.Seek(header_offset) != platform::DosError::kNone)
    return kMalformed;
  auto got = archive.Read(std::span<std::uint8_t>(bytes, LocalHeader::kBytes));
  if (!got.ok() || got.value != LocalHeader::kBytes) return kMalformed;
  const std::optional<LocalHeader> header = zip::ParseLocalHeader(bytes);
  if (!header) return kMalformed;

  data.data_start = header_offset + static_cast<std::int64_t>(header->length());
  data.dos_date_time = header->dos_date_time;
  data.flags = header->flags;
  data.method = header->method;
  data.crc32 = header->crc32;
  data.compressed_size = header->packed_size;
  data.uncompressed_size = header->size;
  if (data.flags & zip::kFlagDescriptor) {
    // The local header leaves them to a descriptor after the data; the
    // central directory holds them whatever the descriptor looks like.
    data.crc32 = entry.crc32;
    const bool known = entry.packed_size != zip::kZip64Marker && entry.size != zip::kZip64Marker;
    data.compressed_size = known ? entry.packed_size : kUnknownSize;
    data.uncompressed_size = known ? entry.size : kUnknownSize;
  }

  if (data.method >= 32 || !(SupportedMethodSet() >> data.method & 1u)) return kUnsupportedMethod;
  if (data.flags & zip::kFlagEncrypted) return kEncrypted;
  // Data that starts beyond the file cannot be read (checked before the
  // seek, whose failure would stop the program).
  if (data.data_start > archive_size.value) return kCannotRead;
  return kOk;
}

ArchiveResult DecodeMemberData(platform::File& archive, const MemberData& data, MemberIo& io) {
  const std::int64_t data_start = data.data_start;
  StopOnError(archive.Seek(data_start));
  // Zeroed: the shrink tables are laid out in it.
  const auto window = std::make_unique<std::uint8_t[]>(kWindowSize);
  io.archive = &archive;
  io.window = window.get();
  io.compressed_size = data.compressed_size;
  io.uncompressed_size = data.uncompressed_size;
  io.flags = data.flags;
  // Data beyond the stated size is never written; the CRC then decides.
  io.output_limit = data.uncompressed_size;
  ArchiveResult rc = RunMethod(data.method, io);
  io.window = nullptr;
  if (io.over_limit) rc = kCrcMismatch;
  return rc == kOk && ~io.crc != data.crc32 ? kCrcMismatch : rc;
}

ArchiveResult ExtractMember(platform::File& archive, TargetFolder& target, std::string_view output_path,
                            const platform::ResolvedName& output_name, const DirectoryCursor& entry,
                            CallReports& reports) {
  MemberData data;
  if (const ArchiveResult found = FindMemberData(archive, entry, data); found != kOk) return found;

  const bool is_directory = !output_path.empty() && IsSeparator(output_path.back());
  // The file is created below the target folder's descriptor, so no
  // directory swapped for a symlink after the caller's checks can take the
  // write elsewhere.
  if (!target.EnsureOpen()) return kCannotWrite;
  std::string relative = RelativeToTarget(target, output_name.host);
  platform::File output;
  platform::BeneathError created{platform::DosError::kPathNotFound, 0};
  if (!is_directory && !relative.empty())
    created = target.folder.CreateFile(relative, platform::BeneathFolder::CreateKind::kReplace, output);
  if (is_directory || created.error == platform::DosError::kPathNotFound ||
      created.error == platform::DosError::kFileNotFound) {
    MakeDirectoriesFor(target, output_path);
    if (is_directory) return kOk;
    relative = RelativeToTarget(target, platform::ResolveName(output_path).host);  // its directories are new
    if (!relative.empty())
      created = target.folder.CreateFile(relative, platform::BeneathFolder::CreateKind::kReplace, output);
  }
  if (!created.ok()) return kCannotWrite;

  MemberIo io;
  io.output = &output;
  io.progress = &CallReports::Progress;
  io.progress_context = &reports;
  const ArchiveResult rc = DecodeMemberData(archive, data, io);
  if (rc == kOk) {
    StopOnError(platform::SetDosTime(output, data.dos_date_time));
    StopOnError(output.Close());
    return kOk;
  }
  StopOnError(output.Close());
  const platform::BeneathError removed = target.folder.RemoveFile(relative);
  StopOnError(removed.error);
  return rc;
}

ArchiveResult ExtractWithOptions(const char* archive_name, const char* target_dir, const char* member_spec,
                                 const ReaderOptions& options) {
  if (!archive_name || !*archive_name || !target_dir || !*target_dir) return kEmptyArgument;
  const std::string archive_copy = archive_name;
  std::string directory_copy = target_dir;
  if (!directory_copy.ends_with('\\')) directory_copy += '\\';
  // A name the reader cannot keep whole names no archive it will read.
  if (archive_copy.size() > kNameCapacity || !LooksLikeArchive(archive_copy.c_str())) return kNotAnArchive;

  CallReports reports(options);
  reports.Opening(archive_copy);
  const std::string_view spec = member_spec ? member_spec : "";
  ArchiveResult count = 0;
  std::int64_t size_total = 0;
  std::int64_t packed_total = 0;

  // The members are read through one handle, opened at the first member
  // extracted and kept to the end of the walk (read only: closing it
  // cannot lose data).
  platform::File archive;
  TargetFolder target{directory_copy, {}, {}};
  DirectoryCursor cursor;
  ArchiveResult rc = OpenDirectory(archive_copy.c_str(), cursor);
  while (rc == kOk) {
    if (NameMatchesSpec(spec, cursor.name)) {
      size_total += cursor.size;
      packed_total += cursor.packed_size;
      const std::string_view stored_part =
          options.flat ? NamePartOfPath(cursor.name) : std::string_view(cursor.name);
      const std::string output_path = directory_copy + std::string(stored_part);
      const bool is_directory = output_path.ends_with('\\');
      reports.MemberStart(cursor, output_path, is_directory);

      // A name cut in the directory, or a path longer than the reader keeps,
      // would write another file than the one stored.
      const bool name_kept = !cursor.name_cut && output_path.size() <= kNameCapacity;
      if (!name_kept || !platform::StaysInCurrentDirectory(stored_part) ||
          PassesThroughSymlink(directory_copy, stored_part)) {
        rc = kCannotWrite;
      } else if (const platform::ResolvedName output_name = platform::ResolveName(output_path);
                 FileIsPresent(output_name) && !reports.MayReplace()) {
        reports.Skipped();
        rc = kOk;
      } else {
        if (!archive.is_open()) archive = platform::File::OpenRead(archive_copy).value;
        rc = archive.is_open() ? ExtractMember(archive, target, output_path, output_name, cursor, reports)
                               : kCannotRead;
      }

      if (rc == kOk) {
        if (count < std::numeric_limits<ArchiveResult>::max()) ++count;
        reports.MemberEnd();
      } else {
        reports.MemberFailed(rc);
        if (rc == kCannotRead || rc == kMalformed) {
          CloseDirectory(cursor);
          return kAbandoned;
        }
        if (!options.continue_after_failure) break;
      }
    }
    rc = NextDirectoryEntry(cursor);
  }
  CloseDirectory(cursor);
  reports.Closing(archive_copy, size_total, packed_total);
  return count;
}

}  // namespace qv::archive
