// The local-header walk, over the records of archive/zip/: the local
// headers, their ZIP64 fields and the data descriptors.
#include "methods/local_header_walk.h"

#include <algorithm>
#include <array>
#include <optional>

#include "archive/zip/extra_fields.h"
#include "archive/zip/records.h"

namespace qv::methods {

namespace {

namespace zip = archive::zip;

bool IsHeaderSignature(std::uint32_t s) {
  return s == zip::kLocalHeaderSignature || s == zip::kCentralHeaderSignature || s == zip::kEndRecordSignature ||
         s == zip::kZip64EndRecordSignature || s == zip::kZip64LocatorSignature;
}

// Reads exactly n bytes at `offset`, or nothing.
bool ReadExact(ByteSource& archive, std::uint64_t offset, std::span<std::uint8_t> out) {
  return archive.ReadAt(offset, out) == out.size();
}

// The ZIP64 field's sizes replace those stored as the marker, in order, as
// far as it holds them; false without a ZIP64 field (before any malformed
// field): then the descriptor's sizes are 4 bytes each.
bool ApplyZip64(WalkedMember& m) {
  const auto field = zip::FindExtraField(m.extra, zip::kZip64FieldId);
  if (!field) return false;
  const zip::Zip64Values values = zip::ParseZip64Field(
      *field, {m.uncompressed_size == zip::kZip64Marker, m.compressed_size == zip::kZip64Marker, false});
  if (values.size) m.uncompressed_size = *values.size;
  if (values.packed_size) m.compressed_size = *values.packed_size;
  return true;
}

struct Descriptor {
  zip::DataDescriptor fields;
  std::uint64_t size_bytes = 0;  // the descriptor's own length
};

// A descriptor read at `at` that says the data was `data_size` bytes;
// nullopt when it does not.
std::optional<Descriptor> DescriptorAt(ByteSource& archive, std::uint64_t at, std::uint64_t data_size,
                                       zip::DescriptorForm form) {
  std::array<std::uint8_t, 24> b{};
  const std::span<std::uint8_t> bytes(b.data(), form.length());
  if (!ReadExact(archive, at, bytes)) return std::nullopt;
  const std::optional<zip::DataDescriptor> d = zip::ParseDataDescriptor(bytes, form);
  if (!d || d->packed_size != data_size) return std::nullopt;
  return Descriptor{*d, form.length()};
}

// Scans the data of a flag-bit-3 member for its descriptor: at each "PK"
// signature, a signed descriptor there, or an unsigned one ending there
// before a header signature; last, an unsigned one ending at the archive's
// end (a cut right after the member). The first that agrees with the bytes
// before it.
std::optional<Descriptor> FindDescriptor(ByteSource& archive, std::uint64_t archive_size, std::uint64_t data_offset,
                                         bool wide) {
  const zip::DescriptorForm signed_form{true, wide}, unsigned_form{false, wide};
  const std::uint64_t length = unsigned_form.length();
  std::array<std::uint8_t, 64 * 1024 + 3> chunk{};
  for (std::uint64_t base = data_offset; base < archive_size; base += chunk.size() - 3) {
    const std::size_t n = archive.ReadAt(base, chunk);
    for (std::size_t i = 0; i + 4 <= n; ++i) {
      if (chunk[i] != 'P' || chunk[i + 1] != 'K') continue;
      const std::uint32_t signature = *zip::SignatureAt(std::span(chunk).subspan(i));
      const std::uint64_t at = base + i;
      if (signature == zip::kDescriptorSignature) {
        if (auto d = DescriptorAt(archive, at, at - data_offset, signed_form)) return d;
      } else if (IsHeaderSignature(signature)) {
        if (at >= data_offset + length) {
          if (auto d = DescriptorAt(archive, at - length, at - length - data_offset, unsigned_form)) return d;
        }
      }
    }
    if (n < chunk.size()) break;
  }
  if (archive_size < data_offset + length) return std::nullopt;
  return DescriptorAt(archive, archive_size - length, archive_size - length - data_offset, unsigned_form);
}

}  // namespace

LocalHeaderWalk WalkLocalHeaders(ByteSource& archive, std::uint64_t archive_size, std::uint64_t start) {
  LocalHeaderWalk walk;
  std::uint64_t at = start;
  std::array<std::uint8_t, zip::LocalHeader::kBytes> bytes{};
  {
    std::array<std::uint8_t, 4> marker{};
    if (ReadExact(archive, at, marker) && (zip::SignatureAt(marker) == zip::kDescriptorSignature ||
                                           zip::SignatureAt(marker) == zip::kSinglePartSplitSignature)) {
      at += 4;
    }
  }
  for (;;) {
    walk.end_offset = at;
    if (at >= archive_size) {
      walk.end = WalkEnd::kEndOfArchive;
      return walk;
    }
    const std::size_t got = archive.ReadAt(at, bytes);
    const std::optional<std::uint32_t> signature = zip::SignatureAt(std::span(bytes).first(got));
    if (!signature) {
      walk.end = WalkEnd::kCut;
      return walk;
    }
    if (*signature != zip::kLocalHeaderSignature) {
      walk.end = IsHeaderSignature(*signature) ? WalkEnd::kCentralDirectory : WalkEnd::kUnknownBytes;
      return walk;
    }
    const std::optional<zip::LocalHeader> header = zip::ParseLocalHeader(std::span(bytes).first(got));
    if (!header) {
      walk.end = WalkEnd::kCut;
      return walk;
    }

    WalkedMember m;
    m.header_offset = at;
    m.version_needed = header->version_needed;
    m.flags = header->flags;
    m.method = header->method;
    m.dos_time = static_cast<std::uint16_t>(header->dos_date_time);
    m.dos_date = static_cast<std::uint16_t>(header->dos_date_time >> 16);
    m.crc = header->crc32;
    m.compressed_size = header->packed_size;
    m.uncompressed_size = header->size;
    m.name.resize(header->name_length);
    m.extra.resize(header->extra_length);
    m.data_offset = at + header->length();
    if (!ReadExact(archive, at + zip::LocalHeader::kBytes,
                   std::span(reinterpret_cast<std::uint8_t*>(m.name.data()), m.name.size())) ||
        !ReadExact(archive, at + zip::LocalHeader::kBytes + m.name.size(), m.extra)) {
      walk.end = WalkEnd::kCut;
      return walk;
    }
    const bool wide = ApplyZip64(m);

    std::uint64_t next = 0;
    if ((m.flags & zip::kFlagDescriptor) != 0) {
      const auto d = FindDescriptor(archive, archive_size, m.data_offset, wide);
      if (!d) {
        m.whole = false;
        walk.members.push_back(std::move(m));
        walk.end = WalkEnd::kCut;
        return walk;
      }
      m.crc = d->fields.crc32;
      m.compressed_size = d->fields.packed_size;
      m.uncompressed_size = d->fields.size;
      next = m.data_offset + d->fields.packed_size + d->size_bytes;
    } else {
      if (m.compressed_size > archive_size - std::min(archive_size, m.data_offset)) {
        m.whole = false;
        walk.members.push_back(std::move(m));
        walk.end = WalkEnd::kCut;
        return walk;
      }
      next = m.data_offset + m.compressed_size;
    }
    walk.members.push_back(std::move(m));
    at = next;
  }
}

MemberCoding CodingOf(const WalkedMember& member) {
  MemberCoding coding;
  coding.method = member.method;
  coding.flags = member.flags;
  coding.data_offset = member.data_offset;
  coding.compressed_size = member.compressed_size;
  coding.uncompressed_size = member.uncompressed_size;
  coding.crc = member.crc;
  coding.dos_time = member.dos_time;
  coding.extra = member.extra;
  return coding;
}

}  // namespace qv::methods
