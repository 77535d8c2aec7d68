// The archive test, the search for the end record, the central directory
// walk and the sums of member sizes.
//
// Every offset and length taken from the archive is checked against the
// file size and the window before it is used; a damaged directory ends the
// walk (-10) rather than reading outside the window.
#include "archive/directory.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "archive/zip_format.h"
#include "platform/little_endian.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

using platform::Read16;
using platform::Read32;
using zip::CentralHeader;
using zip::EndRecord;

bool ReadExactly(platform::File& file, std::uint8_t* data, std::size_t size) {
  auto got = file.Read(std::span<std::uint8_t>(data, size));
  return got.ok() && got.value == size;
}

// The whole entry at `p` (46 bytes known to be there): 46 + name + extra + comment.
std::size_t EntryLength(const std::uint8_t* p) {
  return CentralHeader::kBytes + Read16(p + CentralHeader::kNameLengthAt) + Read16(p + CentralHeader::kExtraLengthAt) +
         Read16(p + CentralHeader::kCommentLengthAt);
}

// Moves the unread bytes of a long directory's window to its start and fills
// the rest from the archive. False when the read fails.
bool RefillWindow(DirectoryCursor& cursor) {
  const std::size_t unread = cursor.window_length - cursor.position;
  std::memmove(cursor.window.data(), cursor.window.data() + cursor.position, unread);
  auto got = cursor.archive.Read(std::span<std::uint8_t>(cursor.window.data() + unread, cursor.window.size() - unread));
  if (!got.ok()) return false;
  cursor.window_length = unread + got.value;
  cursor.position = 0;
  return true;
}

// Scans a tail window backwards for the end signature; the index of the
// first hit, or -1. Only indexes that leave the 22 bytes of the record
// inside the window are looked at.
std::int64_t FindEndSignature(const std::uint8_t* window, std::size_t length) {
  if (length < EndRecord::kBytes) return -1;
  for (std::size_t i = length - EndRecord::kBytes + 1; i-- > 0;)
    if (Read32(window + i) == zip::kEndRecordSignature) return static_cast<std::int64_t>(i);
  return -1;
}

}  // namespace

bool LooksLikeArchive(const char* archive_name) {
  const std::string_view name = archive_name ? archive_name : "";
  if (name.find('.') == std::string_view::npos || name.find(".exe") != std::string_view::npos) return false;
  std::string_view copy = name;
  if (copy.ends_with('\\')) copy.remove_suffix(1);
  // A directory cannot be opened as a file, so it is no archive; the
  // current directory is never changed for the test.
  auto file = platform::File::OpenRead(copy);
  if (!file.ok()) return false;
  std::uint8_t start[4];
  return ReadExactly(file.value, start, sizeof start) && Read32(start) == zip::kLocalHeaderSignature;
}

ArchiveResult OpenDirectory(const char* archive_name, DirectoryCursor& cursor) {
  CloseDirectory(cursor);
  auto opened = platform::File::OpenRead(archive_name ? archive_name : "");
  if (!opened.ok()) return kNoDirectory;
  platform::File file = std::move(opened.value);
  auto size_result = file.Size();
  if (!size_result.ok() || size_result.value <= 0) return kNoDirectory;
  const std::int64_t file_size = size_result.value;

  // Tail search in windows of 4096 bytes overlapping by 22, so that an end
  // record across a window boundary is whole in the earlier window.
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min<std::int64_t>(kTailWindowBytes, file_size)));
  std::int64_t read_at = file_size - static_cast<std::int64_t>(tail.size());
  std::int64_t end_position = -1;
  for (;;) {
    if (file.Seek(read_at) != platform::DosError::kNone || !ReadExactly(file, tail.data(), tail.size()))
      return kNoDirectory;
    const bool at_start = read_at == 0;
    if (std::int64_t hit = FindEndSignature(tail.data(), tail.size()); hit >= 0) {
      end_position = read_at + hit;
      break;
    }
    if (at_start) return kNoDirectory;
    read_at = std::max<std::int64_t>(0, read_at - static_cast<std::int64_t>(tail.size() - EndRecord::kBytes));
  }
  const std::int64_t directory_start =
      Read32(tail.data() + (end_position - read_at) + EndRecord::kDirectoryStartAt);
  tail = {};
  if (end_position < static_cast<std::int64_t>(CentralHeader::kBytes)) return kEndRecordTooEarly;
  // The directory must lie before its end record (a start past it cannot be
  // read as a directory).
  if (directory_start > end_position) return kNoDirectory;

  // The directory plus the end signature, so the walk sees where it ends.
  const std::int64_t directory_length = end_position - directory_start + 4;
  const bool long_directory = directory_length >= static_cast<std::int64_t>(kDirectoryWindowBytes);
  const std::size_t window_length =
      long_directory ? kDirectoryWindowBytes : static_cast<std::size_t>(directory_length);
  cursor.window.assign(window_length, 0);
  if (file.Seek(directory_start) != platform::DosError::kNone ||
      !ReadExactly(file, cursor.window.data(), window_length)) {
    CloseDirectory(cursor);
    return kNoDirectory;
  }
  cursor.window_length = window_length;
  cursor.position = 0;
  if (long_directory) cursor.archive = std::move(file);

  ArchiveResult rc = DecodeDirectoryEntry(cursor);
  if (rc != kOk) CloseDirectory(cursor);
  return rc;
}

ArchiveResult DecodeDirectoryEntry(DirectoryCursor& cursor) {
  auto remaining = [&] { return cursor.window_length - cursor.position; };
  auto entry_fits = [&] {
    return remaining() >= CentralHeader::kBytes && remaining() >= EntryLength(cursor.window.data() + cursor.position);
  };
  if (cursor.archive.is_open() && !entry_fits() && !RefillWindow(cursor)) return kNoMoreEntries;

  const std::uint8_t* p = cursor.window.data() + cursor.position;
  if (remaining() < 4) return kNoMoreEntries;
  if (Read32(p) == zip::kEndRecordSignature) return kNoMoreEntries;
  if (!entry_fits() || Read32(p) != zip::kCentralHeaderSignature) return kNoMoreEntries;

  cursor.size = Read32(p + CentralHeader::kSizeAt);
  cursor.packed_size = Read32(p + CentralHeader::kPackedSizeAt);
  cursor.crc32 = Read32(p + CentralHeader::kCrcAt);
  cursor.date_time = Read32(p + CentralHeader::kDateTimeAt);
  cursor.header_offset = Read32(p + CentralHeader::kHeaderOffsetAt);
  cursor.method = Read16(p + CentralHeader::kMethodAt);
  cursor.attributes = p[CentralHeader::kHostSystemAt] == 0 ? p[CentralHeader::kExternalAttributesAt] : 0;

  const std::size_t name_length = Read16(p + CentralHeader::kNameLengthAt);
  const std::size_t kept = std::min<std::size_t>(name_length, kNameCapacity);
  const std::uint8_t* stored_name = p + CentralHeader::kBytes;
  for (std::size_t i = 0; i < kept; ++i)
    cursor.name[i] = stored_name[i] == '/' ? '\\' : static_cast<char>(stored_name[i]);
  cursor.name[kept] = '\0';
  cursor.name_cut = name_length > kept;

  cursor.position += EntryLength(p);
  return kOk;
}

ArchiveResult NextDirectoryEntry(DirectoryCursor& cursor) {
  if (cursor.empty()) return kNoMoreEntries;
  ArchiveResult rc = DecodeDirectoryEntry(cursor);
  if (rc != kOk) CloseDirectory(cursor);
  return rc;
}

void CloseDirectory(DirectoryCursor& cursor) {
  cursor.archive = platform::File();  // read only: closing it cannot lose data
  cursor.window = {};
  cursor.window_length = 0;
  cursor.position = 0;
}

std::int64_t ArchiveTotals(const char* archive_name, std::int64_t& packed_total) {
  packed_total = 0;
  if (!archive_name || !*archive_name) return 0;
  {
    auto file = platform::File::OpenRead(archive_name);
    if (!file.ok()) return 0;
    auto size = file.value.Size();
    packed_total = size.ok() ? size.value : 0;
  }
  if (!LooksLikeArchive(archive_name)) return packed_total;
  packed_total = 0;
  std::int64_t unpacked_total = 0;
  DirectoryCursor cursor;
  for (ArchiveResult rc = OpenDirectory(archive_name, cursor); rc == kOk; rc = NextDirectoryEntry(cursor)) {
    unpacked_total += cursor.size;
    packed_total += cursor.packed_size;
  }
  CloseDirectory(cursor);
  return unpacked_total;
}

}  // namespace qv::archive
