// qvtool's own model of a ZIP archive, read with the rules of a Linux
// archiver rather than the readers': ZIP64 end records, locators and extra
// fields, 64-bit sizes and counts, archives behind any prefix (a
// self-extractor stub, offsets adjusted or not), the Unicode Path extra
// field, and every local header read up front (its name, method, flags, and
// CRC and sizes where no data descriptor defers them, compared with the
// central entry's; the member spans checked for overlaps).
//
// The directory is read to its end, whatever its end record counts. A
// directory that cannot be read in full is an ArchiveError, never an
// archive of fewer members; a member whose own headers are damaged carries
// the reason in `damage` and is refused where it is used. Every size and
// offset taken from the archive goes through checked arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip/format.h"
#include "platform/files.h"
#include "qvtool/extract/text_store.h"

namespace qv::host_zip {

// One member, 80 bytes: its texts are kept in the archive's TextStore
// (one block a member: name, comment, the extra fields read later, the
// Unicode Path), where strings and a vector took some 280 bytes.
class Member {
 public:
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;  // where the local header really is (adjusted)
  std::uint64_t data_offset = 0;          // first byte of the member's data (from the local header)
  std::uint32_t crc32 = 0;
  std::uint32_t dos_date_time = 0;
  std::uint32_t external_attributes = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint8_t host_system = 0;  // high byte of "version made by": 0 MS-DOS, 3 Unix, ...
  bool overlapping = false;      // its data overlaps another member's or the directory

  // The central entry's name bytes as stored.
  std::string_view stored_name() const { return {texts_, name_length_}; }
  // The member's comment, as stored.
  std::string_view comment() const { return {texts_ + name_length_, comment_length_}; }
  // The extra fields read after the model (WinZip AES 0x9901, strong
  // encryption 0x0017), the first of each, as an extra block; from the
  // central entry (the local header when walked).
  std::span<const std::uint8_t> extra() const {
    return {reinterpret_cast<const std::uint8_t*>(texts_) + name_length_ + comment_length_, extra_length_};
  }
  // The Unicode Path field (0x7075) whose CRC matches the name.
  std::optional<std::string_view> unicode_path() const;
  // The extended timestamp field (0x5455).
  std::optional<std::int64_t> unix_mtime() const;
  // Empty, or why the member cannot be extracted.
  std::string_view damage() const { return damage_; }

  // Keeps the texts in `store`; each at most 65535 bytes, as in a record.
  void SetTexts(TextStore& store, std::string_view name, std::string_view comment, std::span<const std::uint8_t> extra,
                std::optional<std::string_view> unicode_path);
  void SetUnixMtime(std::int32_t mtime) {
    unix_mtime_ = mtime;
    has_unix_mtime_ = true;
  }
  void SetDamage(TextStore& store, std::string_view why) { damage_ = store.Keep(why).data(); }

  bool utf8_name() const { return (flags & archive::zip::kFlagUtf8) != 0; }
  // A name ending in '/', or an entry its MS-DOS attributes (or its Unix
  // mode) mark as a folder.
  bool is_folder() const;

 private:
  // In this order after the public fields, no padding.
  std::uint16_t name_length_ = 0;
  std::uint16_t comment_length_ = 0;
  std::uint16_t extra_length_ = 0;
  std::uint16_t unicode_path_length_ = 0;
  bool has_unix_mtime_ = false;
  bool has_unicode_path_ = false;
  std::int32_t unix_mtime_ = 0;
  const char* texts_ = "";
  const char* damage_ = "";  // NUL-terminated
};
static_assert(sizeof(Member) == 80);

struct Archive {
  TextStore texts;  // the members' texts and damage
  std::vector<Member> members;
  std::uint64_t skipped_prefix = 0;  // bytes before the archive proper (a stub)
  std::uint64_t directory_offset = 0;  // where the central directory really starts
  std::uint64_t directory_size = 0;
  bool zip64 = false;
  std::uint64_t file_size = 0;
  std::string comment;  // the archive comment of the end record, as stored
  // Not empty when the central directory could not be used and the members
  // were read from their local headers (ReadArchiveOrLocalHeaders): why.
  std::string recovered_because;
  // What is wrong with the end record though every member was read from the
  // directory (an entry count that disagrees, a wrong directory offset): a
  // damaged archive, whatever its members give.
  std::vector<std::string> faults;
};

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One part of an archive split over several files: only the parts joined
// into one can be read.
class SplitArchiveError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// Reads the whole model from an open archive (positioned anywhere).
// Throws ArchiveError when no end record is found, the directory cannot be
// read in full, or no member's local header is where the directory puts
// it; SplitArchiveError for a part of a split archive.
Archive ReadArchive(platform::File& file);

// ReadArchive, or where it fails (no end record, a directory cut or
// damaged, its offsets all wrong), the members read from their local
// headers in order: each whole one as a member, the one the archive ends
// inside as a damaged member ("lost"), `recovered_because` the failure.
// Throws the ArchiveError when no local header is found either, and a
// SplitArchiveError as it stands.
Archive ReadArchiveOrLocalHeaders(platform::File& file);

}  // namespace qv::host_zip
