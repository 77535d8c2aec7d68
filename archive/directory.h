// The walk over a ZIP archive's central directory, one entry at a time.
//
// The end record is searched backwards from the end of the file in windows
// of 4096 bytes that overlap by 22 bytes (the end record's fixed size), so an
// archive with a short comment has only its tail read. A directory below
// 64000 bytes is read into the cursor's window in one piece; a longer one
// through a 64000-byte window that is refilled from the open archive as the
// walk goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/archive.h"
#include "platform/files.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

inline constexpr std::size_t kTailWindowBytes = 4096;
// A directory of this size or more is walked through a refilled window.
inline constexpr std::size_t kDirectoryWindowBytes = 64000;

// One walk over the central directory; the fields describe the current entry.
struct DirectoryCursor {
  std::vector<std::uint8_t> window;  // directory bytes; empty: the cursor is empty
  std::size_t window_length = 0;     // valid bytes in the window
  std::size_t position = 0;          // offset of the current entry in the window
  platform::File archive;            // open only while a long directory is walked

  std::uint32_t date_time = 0;      // DOS time (low 16 bits) and date (high 16)
  std::uint32_t size = 0;           // uncompressed size
  std::uint32_t packed_size = 0;    // compressed size
  std::uint32_t crc32 = 0;          // CRC-32 of the uncompressed data
  std::uint32_t header_offset = 0;  // offset of the local header in the archive
  char name[kNameCapacity + 1] = {};  // stored name cut to kNameCapacity, '/' turned into '\'
  bool name_cut = false;              // the stored name was longer than kNameCapacity
  std::uint16_t method = 0;
  std::uint8_t attributes = 0;  // DOS attribute byte; 0 when not made on MS-DOS

  bool empty() const { return window.empty(); }
};

// Finds the end record, loads the directory and decodes its first entry: 0,
// or -9 (end record below offset 46), -10 (no entry), -11 (cannot be opened,
// empty, no end record, unreadable). On failure the cursor is closed.
[[nodiscard]] ArchiveResult OpenDirectory(const char* archive_name, DirectoryCursor& cursor);
// Decodes the next entry: 0, or -10 (none left; the cursor is then closed).
[[nodiscard]] ArchiveResult NextDirectoryEntry(DirectoryCursor& cursor);
// Decodes the entry at the cursor's position (refilling a long directory's
// window first when the entry does not fit): 0, or -10.
[[nodiscard]] ArchiveResult DecodeDirectoryEntry(DirectoryCursor& cursor);
// Releases the window and the archive; a second call does nothing.
void CloseDirectory(DirectoryCursor& cursor);

}  // namespace qv::archive
