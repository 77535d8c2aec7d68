// The ZIP records, each read by one function from bytes its caller has
// read: the local header, the central directory entry, the data
// descriptor, the end record, the ZIP64 end record and its locator. No
// I/O here: the caller reads the bytes and decides what a record it gets
// (or does not get) means; every parse checks the signature and that the
// record lies within the bytes given. The records qvtool's writer makes
// are appended by the functions at the end.
//
// Numbers are as stored: a field holding the ZIP64 marker stays the
// marker, for the caller to replace from the ZIP64 extra field
// (archive/zip/extra_fields.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/zip/format.h"

namespace qv::archive::zip {

using ByteSpan = std::span<const std::uint8_t>;

// The signature at the start of `bytes`; nothing when fewer than 4 bytes.
std::optional<std::uint32_t> SignatureAt(ByteSpan bytes);

// Local file header: 30 bytes, then the name and the extra field, then the
// data.
struct LocalHeader {
  static constexpr std::size_t kBytes = 30;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t dos_date_time = 0;  // DOS time (low 16 bits), date (high 16)
  std::uint32_t crc32 = 0;
  std::uint32_t packed_size = 0;  // compressed size
  std::uint32_t size = 0;         // uncompressed size
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;

  // The name and extra field after the fixed part.
  std::size_t fields_length() const { return std::size_t{name_length} + extra_length; }
  // The whole header: where the data starts, from the header's own start.
  std::size_t length() const { return kBytes + fields_length(); }
};

// The fixed part at the start of `bytes`; nothing without its signature or
// when fewer than 30 bytes are given.
std::optional<LocalHeader> ParseLocalHeader(ByteSpan bytes);

// A local header's name and extra field, within `fields` (the bytes right
// after the fixed part); nothing when `fields` is shorter than both.
struct LocalFields {
  ByteSpan name;
  ByteSpan extra;
};
std::optional<LocalFields> SplitLocalFields(const LocalHeader& header, ByteSpan fields);

// Central directory file header: 46 bytes, then the name, the extra field
// and the comment.
struct CentralEntry {
  static constexpr std::size_t kBytes = 46;
  std::uint16_t version_made_by = 0;  // high byte: the host system (kHostMsDos, kHostUnix, ...)
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t dos_date_time = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t size = 0;
  std::uint16_t disk_start = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;  // low byte: the DOS attributes; Unix: the mode in the high 16 bits
  std::uint32_t header_offset = 0;        // where the local header is, as stored
  ByteSpan name;
  ByteSpan extra;
  ByteSpan comment;

  std::uint8_t host_system() const { return static_cast<std::uint8_t>(version_made_by >> 8); }
  std::size_t length() const { return kBytes + name.size() + extra.size() + comment.size(); }
};

// The whole length of the entry whose fixed part starts `bytes` (46, the
// name, the extra field and the comment), read from its length fields
// whatever its signature; nothing when fewer than 46 bytes are given.
std::optional<std::size_t> CentralEntryLength(ByteSpan bytes);
// The entry at the start of `bytes`, its name, extra field and comment
// pointing into them; nothing without its signature or when the entry
// runs past `bytes`.
std::optional<CentralEntry> ParseCentralEntry(ByteSpan bytes);

// Data descriptor: after the data of a member with kFlagDescriptor, with
// or without its signature, with 4-byte sizes or (in a member with a ZIP64
// field) 8-byte ones.
struct DescriptorForm {
  bool signed_form = false;
  bool wide = false;
  std::size_t length() const { return (signed_form ? 4 : 0) + (wide ? 20 : 12); }
};
struct DataDescriptor {
  std::uint32_t crc32 = 0;
  std::uint64_t packed_size = 0;
  std::uint64_t size = 0;
};
// The descriptor of that form at the start of `bytes`; nothing when fewer
// bytes are given or a signed form lacks its signature.
std::optional<DataDescriptor> ParseDataDescriptor(ByteSpan bytes, DescriptorForm form);

// End of central directory record: 22 bytes, then the comment.
struct EndRecord {
  static constexpr std::size_t kBytes = 22;
  std::uint16_t disk = 0;            // the number of this part of a split archive (0: whole)
  std::uint16_t directory_disk = 0;  // the part where the directory starts
  std::uint16_t disk_entries = 0;    // entries on this part
  std::uint16_t entries = 0;         // entries in the whole directory
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
  std::uint16_t comment_length = 0;
};
std::optional<EndRecord> ParseEndRecord(ByteSpan bytes);

// The last offset below `before` in `bytes` where `signature` starts a
// record of `record_bytes` that lies within `bytes`; nothing where none
// does. The end records are found by searching backwards.
std::optional<std::size_t> FindLastSignature(ByteSpan bytes, std::uint32_t signature, std::size_t record_bytes,
                                             std::size_t before = SIZE_MAX);

// ZIP64 end of central directory locator: 20 bytes right before the end
// record.
struct Zip64Locator {
  static constexpr std::size_t kBytes = 20;
  std::uint32_t record_disk = 0;    // the part holding the ZIP64 end record
  std::uint64_t record_offset = 0;  // where that record is, as stored
  std::uint32_t disks = 0;          // the parts in all
};
std::optional<Zip64Locator> ParseZip64Locator(ByteSpan bytes);

// ZIP64 end of central directory record: 56 bytes, then an extensible
// data sector that `record_size` counts.
struct Zip64EndRecord {
  static constexpr std::size_t kBytes = 56;
  std::uint64_t record_size = 0;  // the bytes after the signature and this field
  std::uint16_t version_made_by = 0;
  std::uint16_t version_needed = 0;
  std::uint32_t disk = 0;
  std::uint32_t directory_disk = 0;
  std::uint64_t disk_entries = 0;
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;

  // The whole record's bytes, signature included; nothing where the size
  // field is too large to add up.
  std::optional<std::uint64_t> length() const;
};
std::optional<Zip64EndRecord> ParseZip64EndRecord(ByteSpan bytes);

// ---- the records written ----

// The fixed part; the caller appends the name and extra field of the
// lengths it gives.
void AppendLocalHeader(std::vector<std::uint8_t>& out, const LocalHeader& header);
// The whole entry, its length fields from the sizes of its spans (each at
// most 65535 bytes).
void AppendCentralEntry(std::vector<std::uint8_t>& out, const CentralEntry& entry);
// The fixed part; the caller appends the comment of the length it gives.
void AppendEndRecord(std::vector<std::uint8_t>& out, const EndRecord& record);

}  // namespace qv::archive::zip
