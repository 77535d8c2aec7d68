// Reading the archive model: the end record (traditional and ZIP64), the
// offset adjustment of an archive behind a prefix, the central directory,
// the extra fields qvtool reads, every local header, and the overlap check;
// for an archive whose directory is gone, the walk over its local headers.
#include "tools/host_zip/archive_model.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "archive/crc32.h"
#include "archive/zip_format.h"
#include "platform/little_endian.h"
#include "methods/local_header_walk.h"
#include "tools/host_zip/file_source.h"

namespace qv::host_zip {
namespace {

using archive::zip::CentralHeader;
using archive::zip::EndRecord;
using archive::zip::LocalHeader;
using platform::Read16;
using platform::Read32;
using platform::Read64;

constexpr std::uint32_t kEndSignature = archive::zip::kEndRecordSignature;
constexpr std::uint32_t kZip64EndSignature = archive::zip::kZip64EndRecordSignature;
constexpr std::uint32_t kZip64LocatorSignature = archive::zip::kZip64LocatorSignature;
constexpr std::uint32_t kCentralSignature = archive::zip::kCentralHeaderSignature;
constexpr std::uint32_t kLocalSignature = archive::zip::kLocalHeaderSignature;

constexpr std::size_t kEndBytes = EndRecord::kBytes;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kCentralBytes = CentralHeader::kBytes;
constexpr std::size_t kLocalBytes = LocalHeader::kBytes;
// The end record is searched in the last 64 KiB plus its own size (the
// longest comment), and as far again for padding written after it.
constexpr std::uint64_t kTailSearchBytes = 2 * 65535 + kEndBytes;
// A local header's name and extra field are read with it in one call when
// they fit this many bytes.
constexpr std::size_t kLocalReadBytes = 512;

constexpr char kNoEndRecord[] = "no ZIP end record: neither a ZIP archive nor a scrambled data file, or cut short";

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kTimestampExtraId = 0x5455;
constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
constexpr std::uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMarker16 = 0xFFFFu;

bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t NameCrc(const std::string& name) {
  return ~archive::Crc32Update(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

// Reads the extra fields of a central entry into `m`; false when a field
// runs past the extra area or a ZIP64 field lacks a value it must hold.
bool ReadCentralExtra(const std::uint8_t* extra, std::size_t length, std::uint32_t size32, std::uint32_t packed32,
                      std::uint32_t offset32, Member& m) {
  bool zip64_seen = false;
  std::size_t at = 0;
  while (at + 4 <= length) {
    const std::uint16_t id = Read16(extra + at);
    const std::size_t size = Read16(extra + at + 2);
    const std::uint8_t* data = extra + at + 4;
    if (at + 4 + size > length) return false;
    at += 4 + size;
    if (id == kZip64ExtraId) {
      // Only the fields whose classic value is the marker are present, in
      // this order.
      std::size_t p = 0;
      auto take = [&](std::uint64_t& into) {
        if (p + 8 > size) return false;
        into = Read64(data + p);
        p += 8;
        return true;
      };
      if (size32 == kMarker32 && !take(m.uncompressed_size)) return false;
      if (packed32 == kMarker32 && !take(m.compressed_size)) return false;
      if (offset32 == kMarker32 && !take(m.local_header_offset)) return false;
      zip64_seen = true;
    } else if (id == kUnicodePathExtraId) {
      if (size < 5 || data[0] != 1) continue;  // version 1 only
      if (Read32(data + 1) == NameCrc(m.stored_name))
        m.unicode_path = std::string(reinterpret_cast<const char*>(data + 5), size - 5);
    } else if (id == kTimestampExtraId) {
      if (size >= 5 && (data[0] & 1)) m.unix_mtime = static_cast<std::int32_t>(Read32(data + 1));
    }
  }
  if (at != length && length - at >= 4) return false;
  // A marker with no ZIP64 field to replace it is a damaged entry.
  if (!zip64_seen && (size32 == kMarker32 || packed32 == kMarker32 || offset32 == kMarker32)) return false;
  return true;
}

// Checks that a local extra area is well formed (fields within it).
bool ExtraWellFormed(const std::uint8_t* extra, std::size_t length) {
  std::size_t at = 0;
  while (at + 4 <= length) {
    const std::size_t size = Read16(extra + at + 2);
    if (at + 4 + size > length) return false;
    at += 4 + size;
  }
  return true;
}

// Where the directory is and how many entries it holds, from one end record.
struct DirectoryPlace {
  std::uint64_t stored_offset = 0;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> entries;  // unknown: a 16-bit count at its marker without ZIP64
  std::uint64_t end = 0;                 // where the directory must end (the first end record)
  bool zip64 = false;
};

// The ZIP64 end record that the locator before a traditional end record at
// `end_at` points to, found at its stored offset or, behind a prefix, by
// searching back from the locator.
std::optional<DirectoryPlace> Zip64Place(int fd, const std::vector<std::uint8_t>& tail, std::uint64_t tail_start,
                                         std::uint64_t end_at) {
  if (end_at < tail_start + kLocatorBytes + kZip64EndBytes) return std::nullopt;
  const std::uint8_t* locator = tail.data() + (end_at - tail_start - kLocatorBytes);
  if (Read32(locator) != kZip64LocatorSignature) return std::nullopt;
  const std::uint64_t locator_at = end_at - kLocatorBytes;
  std::uint64_t record_at = Read64(locator + 8);
  std::uint8_t record[kZip64EndBytes];
  auto valid = [&](std::uint64_t at) {
    return at + kZip64EndBytes <= locator_at && ReadAt(fd, at, record, sizeof record) &&
           Read32(record) == kZip64EndSignature;
  };
  if (!valid(record_at)) {
    // Offsets not adjusted for a prefix: the record ends right at the locator
    // unless it carries an extensible data sector, so look back from there.
    bool found = false;
    for (std::uint64_t at = locator_at - kZip64EndBytes + 1; at-- > tail_start;) {
      if (Read32(tail.data() + (at - tail_start)) == kZip64EndSignature && valid(at)) {
        record_at = at;
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  DirectoryPlace place;
  place.entries = Read64(record + 32);
  place.size = Read64(record + 40);
  place.stored_offset = Read64(record + 48);
  place.end = record_at;
  place.zip64 = true;
  return place;
}

// Reads and decodes the central directory at `start` into `archive`;
// returns an empty string or why it failed.
std::string ReadDirectory(int fd, const DirectoryPlace& place, std::uint64_t start, Archive& archive) {
  if (place.size > place.end || start > place.end - place.size) return "the central directory lies outside the file";
  std::vector<std::uint8_t> directory(place.size);
  if (!ReadAt(fd, start, directory.data(), directory.size())) return "the central directory cannot be read";
  archive.members.clear();
  if (place.entries) archive.members.reserve(std::min<std::uint64_t>(*place.entries, place.size / kCentralBytes));
  std::size_t at = 0;
  while (at < directory.size() && (!place.entries || archive.members.size() < *place.entries)) {
    const std::string where = "the central directory is damaged at entry " + std::to_string(archive.members.size() + 1) +
                              " (it may be encrypted)";
    if (directory.size() - at < kCentralBytes) return where;
    const std::uint8_t* p = directory.data() + at;
    if (Read32(p) != kCentralSignature) return where;
    const std::size_t name_length = Read16(p + CentralHeader::kNameLengthAt);
    const std::size_t extra_length = Read16(p + CentralHeader::kExtraLengthAt);
    const std::size_t comment_length = Read16(p + CentralHeader::kCommentLengthAt);
    const std::size_t length = kCentralBytes + name_length + extra_length + comment_length;
    if (directory.size() - at < length) return where;
    Member m;
    m.host_system = p[CentralHeader::kHostSystemAt];
    m.flags = Read16(p + CentralHeader::kFlagsAt);
    m.method = Read16(p + CentralHeader::kMethodAt);
    m.dos_date_time = Read32(p + CentralHeader::kDateTimeAt);
    m.crc32 = Read32(p + CentralHeader::kCrcAt);
    const std::uint32_t packed32 = Read32(p + CentralHeader::kPackedSizeAt);
    const std::uint32_t size32 = Read32(p + CentralHeader::kSizeAt);
    const std::uint32_t offset32 = Read32(p + CentralHeader::kHeaderOffsetAt);
    m.compressed_size = packed32;
    m.uncompressed_size = size32;
    m.local_header_offset = offset32;
    m.external_attributes = Read32(p + CentralHeader::kExternalAttributesAt);
    m.stored_name.assign(reinterpret_cast<const char*>(p + kCentralBytes), name_length);
    m.extra.assign(p + kCentralBytes + name_length, p + kCentralBytes + name_length + extra_length);
    m.comment.assign(reinterpret_cast<const char*>(p + kCentralBytes + name_length + extra_length), comment_length);
    if (!ReadCentralExtra(p + kCentralBytes + name_length, extra_length, size32, packed32, offset32, m))
      m.damage = "malformed extra field in its central entry";
    archive.members.push_back(std::move(m));
    at += length;
  }
  if (place.entries && archive.members.size() != *place.entries)
    return "the central directory holds " + std::to_string(archive.members.size()) + " of the " +
           std::to_string(*place.entries) + " entries its end record counts";
  return {};
}

// Reads every member's local header: where its data starts, its method.
void ReadLocalHeaders(int fd, Archive& archive) {
  std::uint8_t buffer[kLocalBytes + kLocalReadBytes];
  std::vector<std::uint8_t> extra;
  for (Member& m : archive.members) {
    if (!m.damage.empty()) continue;
    const std::uint64_t at = m.local_header_offset;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, archive.file_size > at ? archive.file_size - at : 0));
    if (want < kLocalBytes || !ReadAt(fd, at, buffer, want) || Read32(buffer) != kLocalSignature) {
      m.damage = "no local header where its central entry points (offset " + std::to_string(at) + ")";
      continue;
    }
    const std::size_t name_length = Read16(buffer + LocalHeader::kNameLengthAt);
    const std::size_t extra_length = Read16(buffer + LocalHeader::kExtraLengthAt);
    m.local_method = Read16(buffer + LocalHeader::kMethodAt);
    m.data_offset = at + kLocalBytes + name_length + extra_length;
    const std::uint8_t* extra_data = buffer + kLocalBytes + name_length;
    if (kLocalBytes + name_length + extra_length > want) {
      extra.resize(extra_length);
      if (!ReadAt(fd, at + kLocalBytes + name_length, extra.data(), extra.size())) {
        m.damage = "its local header runs past the end of the archive";
        continue;
      }
      extra_data = extra.data();
    }
    if (!ExtraWellFormed(extra_data, extra_length)) {
      m.damage = "malformed extra field in its local header";
    } else if (m.local_method != m.method) {
      m.damage = "damaged: its local header says method " + std::to_string(m.local_method) +
                 ", its central entry method " + std::to_string(m.method);
    } else if (m.data_offset > archive.file_size || m.compressed_size > archive.file_size - m.data_offset) {
      m.damage = "its data runs past the end of the archive";
    }
  }
}

// Marks the members whose spans (local header to the end of the data)
// overlap another member's or the central directory.
void MarkOverlaps(Archive& archive) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < archive.members.size(); ++i)
    if (archive.members[i].damage.empty()) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return archive.members[a].local_header_offset < archive.members[b].local_header_offset;
  });
  std::uint64_t reach = 0;  // the furthest end of a span so far
  std::size_t reach_owner = 0;
  bool any = false;
  for (const std::size_t i : order) {
    Member& m = archive.members[i];
    const std::uint64_t end = m.data_offset + m.compressed_size;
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

}  // namespace

bool Member::is_folder() const {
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

  // End records from the last one back: the first whose directory reads
  // wins, so a damaged record (or a stray signature in a comment or in
  // padding) does not hide a good one before it.
  std::string first_problem;
  bool resolved = false;
  bool any_record = false;
  for (std::size_t i = tail.size() - kEndBytes + 1; i-- > 0;) {
    const std::uint8_t* p = tail.data() + i;
    if (Read32(p) != kEndSignature) continue;
    const std::uint64_t end_at = tail_start + i;
    // Its comment would run past the end.
    if (end_at + kEndBytes + Read16(p + EndRecord::kCommentLengthAt) > archive.file_size) continue;
    any_record = true;

    DirectoryPlace place;
    place.entries = Read16(p + EndRecord::kEntriesAt);
    place.size = Read32(p + EndRecord::kDirectorySizeAt);
    place.stored_offset = Read32(p + EndRecord::kDirectoryStartAt);
    place.end = end_at;
    const bool classic_marked = Read16(p + EndRecord::kEntriesAt) == kMarker16 ||
                                Read32(p + EndRecord::kDirectorySizeAt) == kMarker32 ||
                                Read32(p + EndRecord::kDirectoryStartAt) == kMarker32;
    if (auto zip64 = Zip64Place(fd, tail, tail_start, end_at)) {
      place = *zip64;
    } else if (classic_marked && Read16(p + EndRecord::kEntriesAt) == kMarker16) {
      place.entries.reset();
    }
    std::string problem;
    if (place.size > place.end) {
      problem = "the central directory lies outside the file";
    } else {
      // The directory ends where the end record starts; a difference from
      // the stored offset is a prefix the offsets do not count.
      const std::uint64_t real_start = place.end - place.size;
      std::int64_t adjustment = static_cast<std::int64_t>(real_start) - static_cast<std::int64_t>(place.stored_offset);
      std::uint8_t signature[4];
      if (adjustment != 0 && place.size >= 4 && place.stored_offset + 4 <= archive.file_size &&
          ReadAt(fd, place.stored_offset, signature, 4) && Read32(signature) == kCentralSignature) {
        adjustment = 0;  // the stored offset is right; something sits between directory and end record
      }
      const std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(place.stored_offset) + adjustment);
      problem = ReadDirectory(fd, place, start, archive);
      if (problem.empty()) {
        archive.offset_adjustment = adjustment;
        archive.directory_offset = start;
        archive.directory_size = place.size;
        archive.zip64 = place.zip64;
        archive.comment.assign(reinterpret_cast<const char*>(p + kEndBytes), Read16(p + 20));
        resolved = true;
      }
    }
    if (problem.empty()) break;
    if (first_problem.empty()) first_problem = problem;
    archive.members.clear();
  }
  if (!any_record) throw ArchiveError(kNoEndRecord);
  if (!resolved) throw ArchiveError(first_problem);

  std::uint64_t first_header = archive.directory_offset;
  for (Member& m : archive.members) {
    m.local_header_offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(m.local_header_offset) + archive.offset_adjustment);
    first_header = std::min(first_header, m.local_header_offset);
  }
  archive.skipped_prefix = first_header;
  ReadLocalHeaders(fd, archive);
  MarkOverlaps(archive);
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
      if (Read32(block.data() + i) == kLocalSignature) return at + i;
  }
  return std::nullopt;
}

Member MemberOf(const methods::WalkedMember& w) {
  Member m;
  m.stored_name = w.name;
  m.flags = w.flags;
  m.method = m.local_method = w.method;
  m.dos_date_time = std::uint32_t{w.dos_date} << 16 | w.dos_time;
  m.crc32 = w.crc;
  m.compressed_size = w.compressed_size;
  m.uncompressed_size = w.uncompressed_size;
  m.local_header_offset = w.header_offset;
  m.data_offset = w.data_offset;
  m.extra = w.extra;
  // The Unicode Path and the timestamp, as a central entry's (the sizes
  // are the walk's, ZIP64 fields already applied).
  if (!ReadCentralExtra(w.extra.data(), w.extra.size(), 0, 0, 0, m)) m.damage = "malformed extra field in its local header";
  if (!w.whole) m.damage = "lost: the archive ends inside it (cut short)";
  return m;
}

}  // namespace

Archive ReadArchiveOrLocalHeaders(platform::File& file) {
  try {
    return ReadArchive(file);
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
    for (const methods::WalkedMember& w : walk.members) archive.members.push_back(MemberOf(w));
    if (walk.end == methods::WalkEnd::kCut && walk.members.back().whole)
      archive.recovered_because += "; the archive ends inside a local header after the last member shown";
    if (walk.end == methods::WalkEnd::kUnknownBytes)
      archive.recovered_because += "; bytes that are no ZIP header follow offset " + std::to_string(walk.end_offset);
    return archive;
  }
}

}  // namespace qv::host_zip
