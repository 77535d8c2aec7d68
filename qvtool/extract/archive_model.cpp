// Reading the archive model: the end record (traditional and ZIP64), the
// offset adjustment of an archive behind a prefix, the central directory,
// the extra fields qvtool reads, every local header against its central
// entry, and the overlap check; for an archive whose directory is gone, the
// walk over its local headers.
#include "qvtool/extract/archive_model.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string_view>

#include "archive/crc32.h"
#include "archive/zip/extra_fields.h"
#include "archive/zip/records.h"
#include "methods/local_header_walk.h"
#include "platform/checked_arithmetic.h"
#include "qvtool/extract/file_source.h"

namespace qv::host_zip {
namespace {

namespace zip = archive::zip;
using platform::CheckedAdd;
using platform::CheckedSub;
using platform::SpanWithin;
using zip::ByteSpan;
using zip::CentralEntry;
using zip::EndRecord;
using zip::LocalHeader;
using zip::Zip64EndRecord;
using zip::Zip64Locator;

// The first four bytes of the first part of a split archive.
constexpr std::uint32_t kSplitSignature = zip::kDescriptorSignature;

constexpr std::size_t kEndBytes = EndRecord::kBytes;
constexpr std::size_t kLocalBytes = LocalHeader::kBytes;
// The end record is searched in the last 64 KiB plus its own size (the
// longest comment), and as far again for padding written after it.
constexpr std::uint64_t kTailSearchBytes = 2 * 65535 + kEndBytes;
// A local header's name and extra field are read with it in one call when
// they fit this many bytes.
constexpr std::size_t kLocalReadBytes = 512;

constexpr char kNoEndRecord[] = "no ZIP end record: neither a ZIP archive nor a scrambled data file, or cut short";
constexpr char kSplitOnly[] = "qvtool reads archives in one file only: 7z x reads the parts together";

constexpr std::uint32_t kMarker32 = zip::kZip64Marker;
constexpr std::uint16_t kMarker16 = zip::kZip64Marker16;

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  const auto end = CheckedAdd(offset, size);
  if (!end || *end > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t NameCrc(std::string_view name) {
  return ~archive::Crc32Update(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

// The four bytes at `at` are the signature.
bool SignatureAt(int fd, std::uint64_t at, std::uint32_t signature) {
  std::uint8_t bytes[4];
  return ReadAt(fd, at, bytes, 4) && zip::SignatureAt(bytes) == signature;
}

std::string_view TextOf(ByteSpan bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
ByteSpan AsBytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// The first of each extra field read after the model (WinZip AES,
// strong encryption), whole, in their order: the member's kept extra block.
std::string FieldsReadLater(ByteSpan extra) {
  std::string kept;
  bool aes = false, strong = false;
  zip::ExtraFields fields(extra);
  while (const std::optional<zip::ExtraField> field = fields.Next()) {
    bool& seen = field->id == zip::kWinZipAesFieldId ? aes : strong;
    if ((field->id != zip::kWinZipAesFieldId && field->id != zip::kStrongEncryptionFieldId) || seen) continue;
    seen = true;
    const std::uint8_t* whole = field->data.data() - 4;  // the id and size before the data
    kept.append(reinterpret_cast<const char*>(whole), field->data.size() + 4);
  }
  return kept;
}

// Reads the extra fields of a central entry (its name `name`) into `m` and
// `unicode_path` (a view into `extra`); false when a field runs past the
// extra area or a ZIP64 field lacks a value it must hold. Fewer than 4
// bytes after the last field are padding.
bool ReadCentralExtra(ByteSpan extra, std::string_view name, std::uint32_t size32, std::uint32_t packed32,
                      std::uint32_t offset32, Member& m, std::optional<std::string_view>& unicode_path) {
  bool zip64_seen = false;
  zip::ExtraFields fields(extra);
  while (const std::optional<zip::ExtraField> field = fields.Next()) {
    if (field->id == zip::kZip64FieldId) {
      const zip::Zip64Values values =
          zip::ParseZip64Field(field->data, {size32 == kMarker32, packed32 == kMarker32, offset32 == kMarker32});
      if (values.size) m.uncompressed_size = *values.size;
      if (values.packed_size) m.compressed_size = *values.packed_size;
      if (values.header_offset) m.local_header_offset = *values.header_offset;
      if (!values.complete) return false;
      zip64_seen = true;
    } else if (field->id == zip::kUnicodePathFieldId) {
      const std::optional<zip::UnicodePathField> path = zip::ParseUnicodePathField(field->data);
      if (path && path->name_crc32 == NameCrc(name)) unicode_path = TextOf(path->name);
    } else if (field->id == zip::kExtendedTimeFieldId) {
      if (const std::optional<std::int32_t> mtime = zip::ParseExtendedTimeMtime(field->data)) m.SetUnixMtime(*mtime);
    }
  }
  if (fields.malformed()) return false;
  // A marker with no ZIP64 field to replace it is a damaged entry.
  if (!zip64_seen && (size32 == kMarker32 || packed32 == kMarker32 || offset32 == kMarker32)) return false;
  return true;
}

// Reads a local extra area: false when a field runs past it. Where a size
// field of the local header holds the marker, its ZIP64 field replaces it:
// a local header's ZIP64 field of 16 bytes or more holds both sizes (the
// uncompressed first), a shorter one, from some writers, only the marked
// ones in that order.
bool ReadLocalExtra(ByteSpan extra, std::uint64_t& packed, std::uint64_t& size) {
  const bool packed_marked = packed == kMarker32, size_marked = size == kMarker32;
  zip::ExtraFields fields(extra);
  while (const std::optional<zip::ExtraField> field = fields.Next()) {
    if (field->id != zip::kZip64FieldId) continue;
    const bool both_sizes = field->data.size() >= 16;
    const zip::Zip64Values values =
        zip::ParseZip64Field(field->data, {both_sizes || size_marked, both_sizes || packed_marked, false});
    if (size_marked && values.size) size = *values.size;
    if (packed_marked && values.packed_size) packed = *values.packed_size;
  }
  return !fields.malformed();
}

// Where the directory is and how many entries it holds, from one end record.
struct DirectoryPlace {
  std::uint64_t stored_offset = 0;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> entries;  // unknown: a 16-bit count at its marker without ZIP64
  std::uint64_t end = 0;                 // where the directory must end (the first end record)
  bool zip64 = false;
  std::uint64_t split_part = 0;          // not 0: the record is that part (from 1) of a split archive
};

// Whether the directory's `found` entries are the ones its end record
// counts: a 16-bit count holds the low bits of a larger one (writers
// without ZIP64 let it wrap, as unzip accepts).
bool CountAgrees(const DirectoryPlace& place, std::uint64_t found) {
  if (!place.entries) return true;
  return place.zip64 ? *place.entries == found : *place.entries == (found & kMarker16);
}

// The place a traditional end record at `end_at` gives.
DirectoryPlace TraditionalPlace(const EndRecord& record, std::uint64_t end_at) {
  DirectoryPlace place;
  if (record.entries != kMarker16) place.entries = record.entries;
  place.size = record.directory_size;
  place.stored_offset = record.directory_offset;
  place.end = end_at;
  // The disk numbers hold the marker where a ZIP64 record gives them.
  const bool disk_set = record.disk != 0 && record.disk != kMarker16;
  if (disk_set || (record.directory_disk != 0 && record.directory_disk != kMarker16))
    place.split_part = std::uint64_t{disk_set ? record.disk : record.directory_disk} + 1;
  return place;
}

// The ZIP64 end record that a locator right before the traditional end
// record (`record`, its place `traditional`) points to, or nothing where
// none holds: the record must end right at the locator (found at the
// locator's offset or, behind a prefix that offset does not count, by
// looking back), and each field of the traditional record must be its
// marker or the low bits of the ZIP64 value. The name or comment of the
// last entry lies right before the end record, so its bytes may look like a
// locator and a record.
std::optional<DirectoryPlace> Zip64Place(int fd, const std::vector<std::uint8_t>& tail, std::uint64_t tail_start,
                                         const EndRecord& record, const DirectoryPlace& traditional) {
  if (traditional.end < tail_start + Zip64Locator::kBytes + Zip64EndRecord::kBytes) return std::nullopt;
  const std::uint64_t locator_at = traditional.end - Zip64Locator::kBytes;
  const std::optional<Zip64Locator> locator = zip::ParseZip64Locator(ByteSpan(tail).subspan(locator_at - tail_start));
  if (!locator) return std::nullopt;
  std::optional<Zip64EndRecord> zip64;
  auto holds = [&](std::uint64_t at) {
    std::uint8_t bytes[Zip64EndRecord::kBytes];
    if (!SpanWithin(at, sizeof bytes, locator_at) || !ReadAt(fd, at, bytes, sizeof bytes)) return false;
    zip64 = zip::ParseZip64EndRecord(bytes);
    return zip64 && zip64->length() == locator_at - at;
  };
  std::uint64_t record_at = locator->record_offset;
  if (!holds(record_at)) {
    const ByteSpan before_locator = ByteSpan(tail).first(locator_at - tail_start);
    auto before = [&](std::size_t end) {
      return zip::FindLastSignature(before_locator, zip::kZip64EndRecordSignature, Zip64EndRecord::kBytes, end);
    };
    std::optional<std::size_t> hit = before(SIZE_MAX);
    while (hit && !holds(tail_start + *hit)) hit = before(*hit);
    if (!hit) return std::nullopt;
    record_at = tail_start + *hit;
  }
  DirectoryPlace place;
  place.entries = zip64->entries;
  place.size = zip64->directory_size;
  place.stored_offset = zip64->directory_offset;
  place.end = record_at;
  place.zip64 = true;
  auto agrees = [](std::uint64_t traditional_value, std::uint64_t marker, std::uint64_t value) {
    return traditional_value == marker || traditional_value == (value & marker);
  };
  if (!agrees(record.entries, kMarker16, *place.entries) || !agrees(record.directory_size, kMarker32, place.size) ||
      !agrees(record.directory_offset, kMarker32, place.stored_offset))
    return std::nullopt;
  if (locator->disks > 1 || zip64->disk != 0 || zip64->directory_disk != 0)
    place.split_part = std::uint64_t{std::max(zip64->disk, zip64->directory_disk)} + 1;
  return place;
}

// The bytes of a central directory from `start` on, read a block at a time
// as the walk over its entries reaches them, never into the end records
// (`most` bytes at most): a block and the entry being read are held, not
// the whole directory.
class DirectoryWindow {
 public:
  DirectoryWindow(int fd, std::uint64_t start, std::uint64_t stated_size, std::uint64_t most)
      : fd_(fd), start_(start), stated_size_(stated_size), most_(most) {}

  // Whether the `bytes` at `at` (from the start, never before an earlier
  // call's `at`) are held, reading them where they are not yet.
  bool Holds(std::uint64_t at, std::size_t bytes) {
    const std::uint64_t held_end = first_ + held_.size();
    if (at + bytes <= held_end) return true;
    if (bytes > most_ - at) return false;
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at - first_));
    first_ = at;
    const std::size_t kept = held_.size();
    const auto more = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(bytes - kept, kBlockBytes), most_ - held_end));
    held_.resize(kept + more);
    if (ReadAt(fd_, start_ + held_end, held_.data() + kept, more)) return true;
    held_.resize(kept);
    if (held_end < stated_size_) unreadable_ = true;
    return false;
  }
  // The bytes held from `at` on.
  ByteSpan From(std::uint64_t at) const { return ByteSpan(held_).subspan(static_cast<std::size_t>(at - first_)); }
  // A read within the stated size failed.
  bool unreadable() const { return unreadable_; }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  int fd_;
  std::uint64_t start_, stated_size_, most_;
  std::vector<std::uint8_t> held_;
  std::uint64_t first_ = 0;  // the offset of held_[0] from the start
  bool unreadable_ = false;
};

// Reads and decodes the central directory at `start` into `archive`, to the
// end of its stated size (or, once the count of the end record is reached,
// to the first bytes that are no entry: a digital signature record, say),
// and on over the entries that follow it before the end records (a stated
// size too small, as a count can be); returns an empty string or why it
// failed. `archive.directory_size` is then the size its entries take.
std::string ReadDirectory(int fd, const DirectoryPlace& place, std::uint64_t start, Archive& archive) {
  if (place.size > place.end || start > place.end - place.size) return "the central directory lies outside the file";
  constexpr char kUnreadable[] = "the central directory cannot be read";
  DirectoryWindow directory(fd, start, place.size, place.end - start);
  archive.members.clear();
  archive.members.reserve(std::min<std::uint64_t>(place.entries.value_or(0), place.size / CentralEntry::kBytes));
  std::uint64_t at = 0;
  for (;;) {
    const bool past_stated_size = at >= place.size;
    auto rest = [&] { return directory.From(at); };  // after `Holds`, which may read on
    const bool entry_follows = directory.Holds(at, 4) && zip::SignatureAt(rest()) == zip::kCentralHeaderSignature;
    if (directory.unreadable()) return kUnreadable;
    if (!entry_follows && (past_stated_size || CountAgrees(place, archive.members.size()))) break;
    std::optional<CentralEntry> entry;
    if (entry_follows && directory.Holds(at, CentralEntry::kBytes) &&
        directory.Holds(at, *zip::CentralEntryLength(rest())))
      entry = zip::ParseCentralEntry(rest());
    if (directory.unreadable()) return kUnreadable;
    // Past the stated size, bytes that only begin like an entry end the
    // directory where it was said to end.
    if (!entry && past_stated_size) break;
    if (!entry)
      return "the central directory is damaged at entry " + std::to_string(archive.members.size() + 1) +
             " (it may be encrypted)";
    Member m;
    m.host_system = entry->host_system();
    m.flags = entry->flags;
    m.method = entry->method;
    m.dos_date_time = entry->dos_date_time;
    m.crc32 = entry->crc32;
    m.external_attributes = entry->external_attributes;
    m.compressed_size = entry->packed_size;
    m.uncompressed_size = entry->size;
    m.local_header_offset = entry->header_offset;
    std::optional<std::string_view> unicode_path;
    const bool extra_read = ReadCentralExtra(entry->extra, TextOf(entry->name), entry->size, entry->packed_size,
                                             entry->header_offset, m, unicode_path);
    m.SetTexts(archive.texts, TextOf(entry->name), TextOf(entry->comment), AsBytes(FieldsReadLater(entry->extra)),
               unicode_path);
    if (!extra_read) m.SetDamage(archive.texts, "malformed extra field in its central entry");
    archive.members.push_back(m);
    at += entry->length();
  }
  archive.directory_size = std::max<std::uint64_t>(at, place.size);
  return {};
}

// Reads the directory that `place` describes into `archive`: it ends where
// the end record (or the ZIP64 record) starts, so it starts `place.size`
// bytes before, unless a central header sits at its stored offset (then
// something lies between the directory and the end record). Returns an
// empty string or why it failed.
std::string ReadDirectoryOf(int fd, const DirectoryPlace& place, Archive& archive) {
  if (place.split_part != 0) return "part " + std::to_string(place.split_part) + " of a split archive (" + kSplitOnly + ")";
  const std::optional<std::uint64_t> directly_before = CheckedSub(place.end, place.size);
  if (!directly_before) return "the central directory lies outside the file";
  std::uint64_t start = *directly_before;
  if (start != place.stored_offset && place.size >= 4 && SpanWithin(place.stored_offset, 4, archive.file_size) &&
      SignatureAt(fd, place.stored_offset, zip::kCentralHeaderSignature)) {
    start = place.stored_offset;
  }
  std::string problem = ReadDirectory(fd, place, start, archive);
  if (!problem.empty()) return problem;
  archive.directory_offset = start;
  archive.zip64 = place.zip64;
  return {};
}

// How stored offsets map to the file: the stored `from` lies at `to`. A
// stub added before an archive whose offsets count from its own start moves
// every offset forward; an end record whose directory offset alone is
// wrong leaves the members' offsets as they are.
struct OffsetShift {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

std::optional<std::uint64_t> Shifted(std::uint64_t stored, const OffsetShift& shift) {
  return shift.to >= shift.from ? CheckedAdd(stored, shift.to - shift.from) : CheckedSub(stored, shift.from - shift.to);
}

bool LocalSignatureAt(int fd, std::optional<std::uint64_t> at, std::uint64_t file_size) {
  return at && SpanWithin(*at, 4, file_size) && SignatureAt(fd, *at, zip::kLocalHeaderSignature);
}

// How many members (of those not already damaged) have a local header
// where `shift` puts them.
std::size_t LocalHeadersFound(int fd, const Archive& archive, const OffsetShift& shift) {
  std::size_t found = 0;
  for (const Member& m : archive.members)
    if (m.damage().empty() && LocalSignatureAt(fd, Shifted(m.local_header_offset, shift), archive.file_size)) ++found;
  return found;
}

// Moves every member's stored offset to where its local header is: as the
// directory's own offset moved (a prefix the offsets do not count) where
// the first member's header is found so, else as stored where more headers
// are found that way (the end record's directory offset is wrong: said in
// `archive.faults`). The first local header then ends the skipped prefix.
void ShiftMemberOffsets(int fd, std::uint64_t stored_directory_offset, Archive& archive) {
  const OffsetShift as_directory{stored_directory_offset, archive.directory_offset};
  OffsetShift shift = as_directory;
  const auto first = std::min_element(archive.members.begin(), archive.members.end(), [](const Member& a, const Member& b) {
    return a.damage().empty() && (!b.damage().empty() || a.local_header_offset < b.local_header_offset);
  });
  if (as_directory.from != as_directory.to && first != archive.members.end() && first->damage().empty() &&
      !LocalSignatureAt(fd, Shifted(first->local_header_offset, as_directory), archive.file_size)) {
    const OffsetShift as_stored;
    if (LocalHeadersFound(fd, archive, as_stored) > LocalHeadersFound(fd, archive, as_directory)) {
      shift = as_stored;
      archive.faults.push_back("its end record puts the central directory at offset " + std::to_string(stored_directory_offset) +
                               ", but it starts at " + std::to_string(archive.directory_offset) +
                               " (the members' offsets are used as stored)");
    }
  }
  std::uint64_t first_header = archive.directory_offset;
  for (Member& m : archive.members) {
    if (!m.damage().empty()) continue;
    if (const std::optional<std::uint64_t> at = Shifted(m.local_header_offset, shift)) {
      m.local_header_offset = *at;
      first_header = std::min(first_header, *at);
    } else {
      // Below 0 (or past the largest offset): the stored offset is shown
      // beside the one sought.
      const std::string sought = shift.to < shift.from
                                     ? "-" + std::to_string(shift.from - shift.to - m.local_header_offset)
                                     : "more than " + std::to_string(std::numeric_limits<std::uint64_t>::max());
      m.SetDamage(archive.texts, "no local header where its central entry points (offset " +
                                     std::to_string(m.local_header_offset) + ", moved as the directory's offset is, gives " +
                                     sought + ": outside the file)");
    }
  }
  archive.skipped_prefix = first_header;
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

std::string Disagreement(const char* field, const std::string& local, const std::string& central) {
  return std::string("damaged: its local header says ") + field + " " + local + ", its central entry " + field + " " +
         central;
}

// Bits 1 and 2 of deflated data only hint at the level it was made with:
// they may differ between the two headers. Every other flag changes how
// the member is read, as unzip also warns of a UTF-8 flag that differs.
bool FlagsAgree(std::uint16_t local_flags, const Member& m) {
  const std::uint16_t ignored = m.method == 8 || m.method == 9 ? zip::kFlagsMethodOptions : 0;
  return ((local_flags ^ m.flags) & ~ignored) == 0;
}

// What a local header (`header`, its name and extra field `fields`) gives
// otherwise than the member's central entry, in words, or "": its extra
// field, method, name and flags, and its CRC and sizes unless a data
// descriptor after the data gives them.
std::string LocalHeaderDisagreement(const LocalHeader& header, const zip::LocalFields& fields, const Member& m) {
  std::uint64_t packed = header.packed_size;
  std::uint64_t size = header.size;
  if (!ReadLocalExtra(fields.extra, packed, size)) return "malformed extra field in its local header";
  if (header.method != m.method) return Disagreement("method", std::to_string(header.method), std::to_string(m.method));
  if (TextOf(fields.name) != m.stored_name()) return "damaged: its local header gives another name than its central entry";
  if (!FlagsAgree(header.flags, m)) return Disagreement("flags", "0x" + Hex(header.flags, 4), "0x" + Hex(m.flags, 4));
  if (header.flags & zip::kFlagDescriptor) return {};
  if (header.crc32 != m.crc32) return Disagreement("CRC", Hex(header.crc32, 8), Hex(m.crc32, 8));
  if (packed != m.compressed_size)
    return Disagreement("compressed size", std::to_string(packed), std::to_string(m.compressed_size));
  if (size != m.uncompressed_size) return Disagreement("size", std::to_string(size), std::to_string(m.uncompressed_size));
  return {};
}

// Reads every member's local header (where its data starts, its method)
// and checks it against the central entry; returns how many members have a
// local header where their offset points, and in `spanned` those whose
// data lies within the file (also where the headers disagree: they still
// take part in the overlap check).
std::size_t ReadLocalHeaders(int fd, Archive& archive, std::vector<std::size_t>& spanned) {
  std::uint8_t buffer[kLocalBytes + kLocalReadBytes];
  std::vector<std::uint8_t> long_fields;
  std::size_t found = 0;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    Member& m = archive.members[i];
    if (!m.damage().empty()) continue;
    const std::uint64_t at = m.local_header_offset;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, archive.file_size > at ? archive.file_size - at : 0));
    const std::optional<LocalHeader> header =
        want >= kLocalBytes && ReadAt(fd, at, buffer, want) ? zip::ParseLocalHeader(ByteSpan(buffer, want)) : std::nullopt;
    if (!header) {
      m.SetDamage(archive.texts, "no local header where its central entry points (offset " + std::to_string(at) + ")");
      continue;
    }
    ++found;
    m.data_offset = at + header->length();
    std::optional<zip::LocalFields> fields = zip::SplitLocalFields(*header, ByteSpan(buffer, want).subspan(kLocalBytes));
    if (!fields) {
      long_fields.resize(header->fields_length());
      if (!ReadAt(fd, at + kLocalBytes, long_fields.data(), long_fields.size())) {
        m.SetDamage(archive.texts, "its local header runs past the end of the archive");
        continue;
      }
      fields = zip::SplitLocalFields(*header, long_fields);
    }
    if (const std::string disagreement = LocalHeaderDisagreement(*header, *fields, m); !disagreement.empty())
      m.SetDamage(archive.texts, disagreement);
    if (SpanWithin(m.data_offset, m.compressed_size, archive.file_size)) {
      spanned.push_back(i);
    } else if (m.damage().empty()) {
      m.SetDamage(archive.texts, "its data runs past the end of the archive");
    }
  }
  return found;
}

// Marks the members of `order` (whose spans lie within the file) whose
// spans (local header to the end of the data) overlap another member's or
// the central directory.
void MarkOverlaps(Archive& archive, std::vector<std::size_t> order) {
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return archive.members[a].local_header_offset < archive.members[b].local_header_offset;
  });
  std::uint64_t reach = 0;  // the furthest end of a span so far
  std::size_t reach_owner = 0;
  bool any = false;
  for (const std::size_t i : order) {
    Member& m = archive.members[i];
    const std::uint64_t end = m.data_offset + m.compressed_size;  // within the file
    if (any && m.local_header_offset < reach) {
      m.overlapping = true;
      archive.members[reach_owner].overlapping = true;
    }
    if (end > archive.directory_offset) m.overlapping = true;
    if (!any || end > reach) {
      reach = end;
      reach_owner = i;
    }
    any = true;
  }
}

// Whether the file starts as the first part of a split archive does.
bool StartsAsSplitArchive(int fd, std::uint64_t file_size) {
  return file_size >= 4 && SignatureAt(fd, 0, kSplitSignature);
}

}  // namespace

std::optional<std::string_view> Member::unicode_path() const {
  if (!has_unicode_path_) return std::nullopt;
  return std::string_view(texts_ + name_length_ + comment_length_ + extra_length_, unicode_path_length_);
}

std::optional<std::int64_t> Member::unix_mtime() const {
  if (!has_unix_mtime_) return std::nullopt;
  return unix_mtime_;
}

void Member::SetTexts(TextStore& store, std::string_view name, std::string_view comment, std::span<const std::uint8_t> extra,
                      std::optional<std::string_view> unicode_path) {
  std::string block;
  block.reserve(name.size() + comment.size() + extra.size() + (unicode_path ? unicode_path->size() : 0));
  block.append(name).append(comment).append(reinterpret_cast<const char*>(extra.data()), extra.size());
  if (unicode_path) block.append(*unicode_path);
  texts_ = store.Keep(block).data();
  name_length_ = static_cast<std::uint16_t>(name.size());
  comment_length_ = static_cast<std::uint16_t>(comment.size());
  extra_length_ = static_cast<std::uint16_t>(extra.size());
  unicode_path_length_ = static_cast<std::uint16_t>(unicode_path ? unicode_path->size() : 0);
  has_unicode_path_ = unicode_path.has_value();
}

bool Member::is_folder() const {
  const std::string_view stored_name = this->stored_name();
  if (!stored_name.empty() && stored_name.back() == '/') return true;
  constexpr std::uint32_t kDosDirectory = 0x10;
  constexpr std::uint32_t kUnixTypeMask = 0170000, kUnixDirectory = 0040000;
  switch (host_system) {
    case 0: case 6: case 10: case 14:  // MS-DOS FAT, OS/2 HPFS, NTFS, VFAT
      return (external_attributes & kDosDirectory) != 0;
    case 3:  // Unix: the mode in the high 16 bits
      return ((external_attributes >> 16) & kUnixTypeMask) == kUnixDirectory;
    default:
      return false;
  }
}

Archive ReadArchive(platform::File& file) {
  const int fd = file.fd();
  const auto size = file.Size();
  if (!size.ok()) throw ArchiveError("cannot read the archive's size");
  Archive archive;
  archive.file_size = static_cast<std::uint64_t>(size.value);
  if (archive.file_size < kEndBytes) throw ArchiveError(kNoEndRecord);

  const std::uint64_t tail_start = archive.file_size > kTailSearchBytes ? archive.file_size - kTailSearchBytes : 0;
  std::vector<std::uint8_t> tail(archive.file_size - tail_start);
  if (!ReadAt(fd, tail_start, tail.data(), tail.size())) throw ArchiveError("cannot read the end of the archive");

  // End records from the last one back, for each its ZIP64 place and then
  // its own: the first whose directory reads wins, so a damaged record (or
  // a stray signature in a name, a comment or padding) does not hide a good
  // one before it.
  std::string first_problem;
  bool first_problem_split = false;
  std::optional<DirectoryPlace> resolved;
  bool any_record = false;
  for (std::optional<std::size_t> i = zip::FindLastSignature(tail, zip::kEndRecordSignature, kEndBytes); i && !resolved;
       i = zip::FindLastSignature(tail, zip::kEndRecordSignature, kEndBytes, *i)) {
    const EndRecord record = *zip::ParseEndRecord(ByteSpan(tail).subspan(*i));
    const std::uint64_t end_at = tail_start + *i;
    // Its comment would run past the end.
    if (!SpanWithin(end_at, kEndBytes + record.comment_length, archive.file_size)) continue;
    any_record = true;
    const DirectoryPlace traditional = TraditionalPlace(record, end_at);
    const std::optional<DirectoryPlace> zip64 = Zip64Place(fd, tail, tail_start, record, traditional);
    for (const DirectoryPlace* place : {zip64 ? &*zip64 : nullptr, &traditional}) {
      if (place == nullptr) continue;
      const std::string problem = ReadDirectoryOf(fd, *place, archive);
      if (problem.empty()) {
        resolved = *place;
        archive.comment = TextOf(ByteSpan(tail).subspan(*i + kEndBytes, record.comment_length));
        break;
      }
      if (first_problem.empty()) {
        first_problem = problem;
        first_problem_split = place->split_part != 0;
      }
      archive.members.clear();
    }
  }
  if (!any_record && StartsAsSplitArchive(fd, archive.file_size))
    throw SplitArchiveError(std::string("the first part of a split archive (no end record; ") + kSplitOnly + ")");
  if (!any_record) throw ArchiveError(kNoEndRecord);
  if (!resolved && first_problem_split) throw SplitArchiveError(first_problem);
  if (!resolved) throw ArchiveError(first_problem);

  if (!CountAgrees(*resolved, archive.members.size()))
    archive.faults.push_back("its end record counts " + std::to_string(*resolved->entries) +
                             " entries, but the central directory holds " + std::to_string(archive.members.size()) +
                             " (all are read)");
  if (archive.directory_size != resolved->size)
    archive.faults.push_back("its end record gives the central directory " + std::to_string(resolved->size) +
                             " bytes, but its entries take " + std::to_string(archive.directory_size) + " (all are read)");
  // A member whose offset no shift puts inside the file was sought too: it
  // has no local header, as one whose offset finds none.
  const bool any_header_sought =
      std::any_of(archive.members.begin(), archive.members.end(), [](const Member& m) { return m.damage().empty(); });
  ShiftMemberOffsets(fd, resolved->stored_offset, archive);
  std::vector<std::size_t> spanned;
  if (ReadLocalHeaders(fd, archive, spanned) == 0 && any_header_sought)
    throw ArchiveError("no local header where the central directory's entries point");
  MarkOverlaps(archive, std::move(spanned));
  return archive;
}

namespace {

// The offset of the first local header signature (past any stub), if any.
std::optional<std::uint64_t> FirstLocalHeader(int fd, std::uint64_t file_size) {
  std::vector<std::uint8_t> block(1 << 16);
  for (std::uint64_t at = 0; at + 4 <= file_size; at += block.size() - 3) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), file_size - at));
    if (!ReadAt(fd, at, block.data(), want)) return std::nullopt;
    for (std::size_t i = 0; i + 4 <= want; ++i)
      if (zip::SignatureAt(ByteSpan(block).subspan(i)) == zip::kLocalHeaderSignature) return at + i;
  }
  return std::nullopt;
}

Member MemberOf(const methods::WalkedMember& w, TextStore& texts) {
  Member m;
  m.flags = w.flags;
  m.method = w.method;
  m.dos_date_time = std::uint32_t{w.dos_date} << 16 | w.dos_time;
  m.crc32 = w.crc;
  m.compressed_size = w.compressed_size;
  m.uncompressed_size = w.uncompressed_size;
  m.local_header_offset = w.header_offset;
  m.data_offset = w.data_offset;
  // The Unicode Path and the timestamp, as a central entry's (the sizes
  // are the walk's, ZIP64 fields already applied).
  std::optional<std::string_view> unicode_path;
  const bool extra_read = ReadCentralExtra(w.extra, w.name, 0, 0, 0, m, unicode_path);
  m.SetTexts(texts, w.name, {}, AsBytes(FieldsReadLater(w.extra)), unicode_path);
  if (!extra_read) m.SetDamage(texts, "malformed extra field in its local header");
  if (!w.whole) m.SetDamage(texts, "lost: the archive ends inside it (cut short)");
  return m;
}

}  // namespace

Archive ReadArchiveOrLocalHeaders(platform::File& file) {
  try {
    return ReadArchive(file);
  } catch (const SplitArchiveError&) {
    throw;
  } catch (const ArchiveError& e) {
    const auto size = file.Size();
    if (!size.ok()) throw;
    const auto file_size = static_cast<std::uint64_t>(size.value);
    const std::optional<std::uint64_t> start = FirstLocalHeader(file.fd(), file_size);
    if (!start) throw;
    FileSource source(file.fd());
    const methods::LocalHeaderWalk walk = methods::WalkLocalHeaders(source, file_size, *start);
    if (walk.members.empty()) throw;
    Archive archive;
    archive.file_size = file_size;
    archive.skipped_prefix = *start;
    archive.directory_offset = walk.end_offset;
    archive.recovered_because = e.what();
    for (const methods::WalkedMember& w : walk.members) archive.members.push_back(MemberOf(w, archive.texts));
    if (walk.end == methods::WalkEnd::kCut && walk.members.back().whole)
      archive.recovered_because += "; the archive ends inside a local header after the last member shown";
    if (walk.end == methods::WalkEnd::kUnknownBytes)
      archive.recovered_because += "; bytes that are no ZIP header follow offset " + std::to_string(walk.end_offset);
    return archive;
  }
}

}  // namespace qv::host_zip
