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

#include "archive/zip/records.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

using zip::CentralEntry;
using zip::EndRecord;

bool ReadExactly(platform::File& file, std::uint8_t* data, std::size_t size) {
  auto got = file.Read(std::span<std::uint8_t>(data, size));
  return got.ok() && got.value == size;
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
  return ReadExactly(file.value, start, sizeof start) && zip::SignatureAt(start) == zip::kLocalHeaderSignature;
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
    // Only offsets that leave the record's 22 bytes inside the window count.
    if (const auto hit = zip::FindLastSignature(tail, zip::kEndRecordSignature, EndRecord::kBytes)) {
      end_position = read_at + static_cast<std::int64_t>(*hit);
      break;
    }
    if (at_start) return kNoDirectory;
    read_at = std::max<std::int64_t>(0, read_at - static_cast<std::int64_t>(tail.size() - EndRecord::kBytes));
  }
  const std::int64_t directory_start =
      zip::ParseEndRecord(std::span(tail).subspan(static_cast<std::size_t>(end_position - read_at)))->directory_offset;
  tail = {};
  if (end_position < static_cast<std::int64_t>(CentralEntry::kBytes)) return kEndRecordTooEarly;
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
  auto unread = [&] {
    return std::span<const std::uint8_t>(cursor.window).subspan(cursor.position, cursor.window_length - cursor.position);
  };
  auto entry_fits = [&] {
    const std::optional<std::size_t> length = zip::CentralEntryLength(unread());
    return length && *length <= unread().size();
  };
  if (cursor.archive.is_open() && !entry_fits() && !RefillWindow(cursor)) return kNoMoreEntries;

  // The end signature, any other bytes, or an entry cut by the window's
  // end: the walk is over.
  const std::optional<CentralEntry> entry = zip::ParseCentralEntry(unread());
  if (!entry) return kNoMoreEntries;

  cursor.size = entry->size;
  cursor.packed_size = entry->packed_size;
  cursor.crc32 = entry->crc32;
  cursor.date_time = entry->dos_date_time;
  cursor.header_offset = entry->header_offset;
  cursor.method = entry->method;
  cursor.attributes =
      entry->host_system() == zip::kHostMsDos ? static_cast<std::uint8_t>(entry->external_attributes) : 0;

  const std::size_t kept = std::min<std::size_t>(entry->name.size(), kNameCapacity);
  for (std::size_t i = 0; i < kept; ++i)
    cursor.name[i] = entry->name[i] == '/' ? '\\' : static_cast<char>(entry->name[i]);
  cursor.name[kept] = '\0';
  cursor.name_cut = entry->name.size() > kept;

  cursor.position += entry->length();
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
