// The record layouts (all integers little-endian), read and written.
//
//   local header    "PK" 3 4, version needed (2), flags (2), method (2),
//                   time (2), date (2), CRC (4), compressed (4), size (4),
//                   name length (2), extra length (2)
//   central entry   "PK" 1 2, version made by (2), then as the local header
//                   from the version needed on, comment length (2), disk
//                   start (2), internal (2) and external (4) attributes,
//                   local header offset (4)
//   descriptor      ["PK" 7 8], CRC (4), compressed, size (4 or 8 each)
//   end record      "PK" 5 6, disk (2), directory disk (2), entries on this
//                   disk (2), entries (2), directory size (4), directory
//                   offset (4), comment length (2)
//   ZIP64 locator   "PK" 6 7, record disk (4), record offset (8), disks (4)
//   ZIP64 end       "PK" 6 6, record size (8), made by (2), needed (2),
//                   disk (4), directory disk (4), entries on this disk (8),
//                   entries (8), directory size (8), directory offset (8)
#include "archive/zip/records.h"

#include <algorithm>

#include "platform/checked_arithmetic.h"
#include "platform/little_endian.h"

namespace qv::archive::zip {
namespace {

using platform::AppendLittle;
using platform::Read16;
using platform::Read32;
using platform::Read64;

// The record of `record_bytes` at the start of `bytes` with `signature`.
bool RecordAt(ByteSpan bytes, std::uint32_t signature, std::size_t record_bytes) {
  return bytes.size() >= record_bytes && Read32(bytes.data()) == signature;
}

}  // namespace

std::optional<std::uint32_t> SignatureAt(ByteSpan bytes) {
  if (bytes.size() < 4) return std::nullopt;
  return Read32(bytes.data());
}

std::optional<LocalHeader> ParseLocalHeader(ByteSpan bytes) {
  if (!RecordAt(bytes, kLocalHeaderSignature, LocalHeader::kBytes)) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  LocalHeader h;
  h.version_needed = Read16(p + 4);
  h.flags = Read16(p + 6);
  h.method = Read16(p + 8);
  h.dos_date_time = Read32(p + 10);
  h.crc32 = Read32(p + 14);
  h.packed_size = Read32(p + 18);
  h.size = Read32(p + 22);
  h.name_length = Read16(p + 26);
  h.extra_length = Read16(p + 28);
  return h;
}

std::optional<LocalFields> SplitLocalFields(const LocalHeader& header, ByteSpan fields) {
  if (fields.size() < header.fields_length()) return std::nullopt;
  return LocalFields{fields.first(header.name_length), fields.subspan(header.name_length, header.extra_length)};
}

std::optional<std::size_t> CentralEntryLength(ByteSpan bytes) {
  if (bytes.size() < CentralEntry::kBytes) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  return CentralEntry::kBytes + std::size_t{Read16(p + 28)} + Read16(p + 30) + Read16(p + 32);
}

std::optional<CentralEntry> ParseCentralEntry(ByteSpan bytes) {
  const std::optional<std::size_t> length = CentralEntryLength(bytes);
  if (!length || *length > bytes.size() || Read32(bytes.data()) != kCentralHeaderSignature) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  CentralEntry e;
  e.version_made_by = Read16(p + 4);
  e.version_needed = Read16(p + 6);
  e.flags = Read16(p + 8);
  e.method = Read16(p + 10);
  e.dos_date_time = Read32(p + 12);
  e.crc32 = Read32(p + 16);
  e.packed_size = Read32(p + 20);
  e.size = Read32(p + 24);
  e.disk_start = Read16(p + 34);
  e.internal_attributes = Read16(p + 36);
  e.external_attributes = Read32(p + 38);
  e.header_offset = Read32(p + 42);
  const ByteSpan fields = bytes.subspan(CentralEntry::kBytes);
  e.name = fields.first(Read16(p + 28));
  e.extra = fields.subspan(e.name.size(), Read16(p + 30));
  e.comment = fields.subspan(e.name.size() + e.extra.size(), Read16(p + 32));
  return e;
}

std::optional<DataDescriptor> ParseDataDescriptor(ByteSpan bytes, DescriptorForm form) {
  if (bytes.size() < form.length()) return std::nullopt;
  if (form.signed_form && Read32(bytes.data()) != kDescriptorSignature) return std::nullopt;
  const std::uint8_t* p = bytes.data() + (form.signed_form ? 4 : 0);
  DataDescriptor d;
  d.crc32 = Read32(p);
  d.packed_size = form.wide ? Read64(p + 4) : Read32(p + 4);
  d.size = form.wide ? Read64(p + 12) : Read32(p + 8);
  return d;
}

std::optional<EndRecord> ParseEndRecord(ByteSpan bytes) {
  if (!RecordAt(bytes, kEndRecordSignature, EndRecord::kBytes)) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  EndRecord r;
  r.disk = Read16(p + 4);
  r.directory_disk = Read16(p + 6);
  r.disk_entries = Read16(p + 8);
  r.entries = Read16(p + 10);
  r.directory_size = Read32(p + 12);
  r.directory_offset = Read32(p + 16);
  r.comment_length = Read16(p + 20);
  return r;
}

std::optional<std::size_t> FindLastSignature(ByteSpan bytes, std::uint32_t signature, std::size_t record_bytes,
                                             std::size_t before) {
  if (bytes.size() < record_bytes) return std::nullopt;
  for (std::size_t i = std::min(bytes.size() - record_bytes + 1, before); i-- > 0;)
    if (Read32(bytes.data() + i) == signature) return i;
  return std::nullopt;
}

std::optional<Zip64Locator> ParseZip64Locator(ByteSpan bytes) {
  if (!RecordAt(bytes, kZip64LocatorSignature, Zip64Locator::kBytes)) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  return Zip64Locator{Read32(p + 4), Read64(p + 8), Read32(p + 16)};
}

std::optional<std::uint64_t> Zip64EndRecord::length() const {
  constexpr std::uint64_t kLeadBytes = 12;  // the signature and the size field
  return platform::CheckedAdd(record_size, kLeadBytes);
}

std::optional<Zip64EndRecord> ParseZip64EndRecord(ByteSpan bytes) {
  if (!RecordAt(bytes, kZip64EndRecordSignature, Zip64EndRecord::kBytes)) return std::nullopt;
  const std::uint8_t* p = bytes.data();
  Zip64EndRecord r;
  r.record_size = Read64(p + 4);
  r.version_made_by = Read16(p + 12);
  r.version_needed = Read16(p + 14);
  r.disk = Read32(p + 16);
  r.directory_disk = Read32(p + 20);
  r.disk_entries = Read64(p + 24);
  r.entries = Read64(p + 32);
  r.directory_size = Read64(p + 40);
  r.directory_offset = Read64(p + 48);
  return r;
}

void AppendLocalHeader(std::vector<std::uint8_t>& out, const LocalHeader& h) {
  AppendLittle(out, kLocalHeaderSignature, 4);
  AppendLittle(out, h.version_needed, 2);
  AppendLittle(out, h.flags, 2);
  AppendLittle(out, h.method, 2);
  AppendLittle(out, h.dos_date_time, 4);
  AppendLittle(out, h.crc32, 4);
  AppendLittle(out, h.packed_size, 4);
  AppendLittle(out, h.size, 4);
  AppendLittle(out, h.name_length, 2);
  AppendLittle(out, h.extra_length, 2);
}

void AppendCentralEntry(std::vector<std::uint8_t>& out, const CentralEntry& e) {
  AppendLittle(out, kCentralHeaderSignature, 4);
  AppendLittle(out, e.version_made_by, 2);
  AppendLittle(out, e.version_needed, 2);
  AppendLittle(out, e.flags, 2);
  AppendLittle(out, e.method, 2);
  AppendLittle(out, e.dos_date_time, 4);
  AppendLittle(out, e.crc32, 4);
  AppendLittle(out, e.packed_size, 4);
  AppendLittle(out, e.size, 4);
  AppendLittle(out, e.name.size(), 2);
  AppendLittle(out, e.extra.size(), 2);
  AppendLittle(out, e.comment.size(), 2);
  AppendLittle(out, e.disk_start, 2);
  AppendLittle(out, e.internal_attributes, 2);
  AppendLittle(out, e.external_attributes, 4);
  AppendLittle(out, e.header_offset, 4);
  out.insert(out.end(), e.name.begin(), e.name.end());
  out.insert(out.end(), e.extra.begin(), e.extra.end());
  out.insert(out.end(), e.comment.begin(), e.comment.end());
}

void AppendEndRecord(std::vector<std::uint8_t>& out, const EndRecord& r) {
  AppendLittle(out, kEndRecordSignature, 4);
  AppendLittle(out, r.disk, 2);
  AppendLittle(out, r.directory_disk, 2);
  AppendLittle(out, r.disk_entries, 2);
  AppendLittle(out, r.entries, 2);
  AppendLittle(out, r.directory_size, 4);
  AppendLittle(out, r.directory_offset, 4);
  AppendLittle(out, r.comment_length, 2);
}

}  // namespace qv::archive::zip
