// The local-header walk. Layouts (little-endian):
//   local header  "PK" 3 4, version (2), flags (2), method (2), time (2),
//                 date (2), CRC (4), compressed (4), size (4), name length (2),
//                 extra length (2), name, extra; then the data.
//   descriptor    ["PK" 7 8], CRC (4), compressed, size: 4 bytes each, or 8
//                 each when the local header has a ZIP64 field (0x0001).
#include "methods/local_header_walk.h"

#include <algorithm>
#include <array>
#include <optional>

#include "archive/zip_format.h"
#include "platform/little_endian.h"

namespace qv::methods {

namespace {

using archive::zip::kCentralHeaderSignature;
using archive::zip::kDescriptorSignature;
using archive::zip::kEndRecordSignature;
using archive::zip::kFlagDescriptor;
using archive::zip::kLocalHeaderSignature;
using archive::zip::kZip64EndRecordSignature;
using archive::zip::kZip64LocatorSignature;
using platform::Read16;
using platform::Read32;
using platform::Read64;

// A single-part "split" archive starts with "PK00".
constexpr std::uint32_t kSpannedMarker = archive::zip::Signature('0', '0');
constexpr std::size_t kLocalHeaderSize = archive::zip::LocalHeader::kBytes;
constexpr std::uint16_t kZip64FieldId = 0x0001;

bool IsHeaderSignature(std::uint32_t s) {
  return s == kLocalHeaderSignature || s == kCentralHeaderSignature || s == kEndRecordSignature || s == kZip64EndRecordSignature ||
         s == kZip64LocatorSignature;
}

// Reads exactly n bytes at `offset`, or nothing.
bool ReadExact(ByteSource& archive, std::uint64_t offset, std::span<std::uint8_t> out) {
  return archive.ReadAt(offset, out) == out.size();
}

// The ZIP64 field's sizes replace those stored as 0xFFFFFFFF, in order.
bool ApplyZip64(WalkedMember& m) {
  std::size_t at = 0;
  while (at + 4 <= m.extra.size()) {
    const std::uint16_t id = Read16(&m.extra[at]);
    const std::size_t size = Read16(&m.extra[at + 2]);
    if (at + 4 + size > m.extra.size()) return false;
    if (id == kZip64FieldId) {
      const std::uint8_t* field = &m.extra[at + 4];
      std::size_t used = 0;
      if (m.uncompressed_size == 0xFFFFFFFFu && used + 8 <= size) m.uncompressed_size = Read64(field + (used += 8) - 8);
      if (m.compressed_size == 0xFFFFFFFFu && used + 8 <= size) m.compressed_size = Read64(field + (used += 8) - 8);
      return true;
    }
    at += 4 + size;
  }
  return false;
}

struct Descriptor {
  std::uint64_t size_bytes = 0;  // the descriptor's own length
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
};

// A descriptor read at `at` (signature included when `signed_form`) that
// says the data was `data_size` bytes; nullopt when it does not.
std::optional<Descriptor> DescriptorAt(ByteSource& archive, std::uint64_t at, std::uint64_t data_size, bool signed_form,
                                       bool wide) {
  std::array<std::uint8_t, 24> b{};
  const std::size_t start = signed_form ? 4 : 0;
  const std::size_t length = start + (wide ? 20 : 12);
  if (!ReadExact(archive, at, std::span(b.data(), length))) return std::nullopt;
  if (signed_form && Read32(b.data()) != kDescriptorSignature) return std::nullopt;
  Descriptor d;
  d.size_bytes = length;
  d.crc = Read32(&b[start]);
  d.compressed_size = wide ? Read64(&b[start + 4]) : Read32(&b[start + 4]);
  d.uncompressed_size = wide ? Read64(&b[start + 12]) : Read32(&b[start + 8]);
  if (d.compressed_size != data_size) return std::nullopt;
  return d;
}

// Scans the data of a flag-bit-3 member for its descriptor: at each "PK"
// signature, a signed descriptor there, or an unsigned one ending there
// before a header signature; last, an unsigned one ending at the archive's
// end (a cut right after the member). The first that agrees with the bytes
// before it.
std::optional<Descriptor> FindDescriptor(ByteSource& archive, std::uint64_t archive_size, std::uint64_t data_offset,
                                         bool wide) {
  std::array<std::uint8_t, 64 * 1024 + 3> chunk{};
  for (std::uint64_t base = data_offset; base < archive_size; base += chunk.size() - 3) {
    const std::size_t n = archive.ReadAt(base, chunk);
    for (std::size_t i = 0; i + 4 <= n; ++i) {
      if (chunk[i] != 'P' || chunk[i + 1] != 'K') continue;
      const std::uint32_t signature = Read32(&chunk[i]);
      const std::uint64_t at = base + i;
      if (signature == kDescriptorSignature) {
        if (auto d = DescriptorAt(archive, at, at - data_offset, true, wide)) return d;
      } else if (IsHeaderSignature(signature)) {
        const std::uint64_t length = wide ? 20 : 12;
        if (at >= data_offset + length) {
          if (auto d = DescriptorAt(archive, at - length, at - length - data_offset, false, wide)) return d;
        }
      }
    }
    if (n < chunk.size()) break;
  }
  const std::uint64_t length = wide ? 20 : 12;
  if (archive_size < data_offset + length) return std::nullopt;
  return DescriptorAt(archive, archive_size - length, archive_size - length - data_offset, false, wide);
}

}  // namespace

LocalHeaderWalk WalkLocalHeaders(ByteSource& archive, std::uint64_t archive_size, std::uint64_t start) {
  LocalHeaderWalk walk;
  std::uint64_t at = start;
  std::array<std::uint8_t, kLocalHeaderSize> header{};
  {
    std::array<std::uint8_t, 4> marker{};
    if (ReadExact(archive, at, marker) &&
        (Read32(marker.data()) == kDescriptorSignature || Read32(marker.data()) == kSpannedMarker)) {
      at += 4;
    }
  }
  for (;;) {
    walk.end_offset = at;
    if (at >= archive_size) {
      walk.end = WalkEnd::kEndOfArchive;
      return walk;
    }
    const std::size_t got = archive.ReadAt(at, header);
    if (got < 4) {
      walk.end = WalkEnd::kCut;
      return walk;
    }
    const std::uint32_t signature = Read32(header.data());
    if (signature != kLocalHeaderSignature) {
      walk.end = IsHeaderSignature(signature) ? WalkEnd::kCentralDirectory : WalkEnd::kUnknownBytes;
      return walk;
    }
    if (got < kLocalHeaderSize) {
      walk.end = WalkEnd::kCut;
      return walk;
    }

    WalkedMember m;
    m.header_offset = at;
    m.version_needed = Read16(&header[4]);
    m.flags = Read16(&header[6]);
    m.method = Read16(&header[8]);
    m.dos_time = Read16(&header[10]);
    m.dos_date = Read16(&header[12]);
    m.crc = Read32(&header[14]);
    m.compressed_size = Read32(&header[18]);
    m.uncompressed_size = Read32(&header[22]);
    const std::size_t name_length = Read16(&header[26]);
    const std::size_t extra_length = Read16(&header[28]);
    m.name.resize(name_length);
    m.extra.resize(extra_length);
    m.data_offset = at + kLocalHeaderSize + name_length + extra_length;
    if (!ReadExact(archive, at + kLocalHeaderSize,
                   std::span(reinterpret_cast<std::uint8_t*>(m.name.data()), name_length)) ||
        !ReadExact(archive, at + kLocalHeaderSize + name_length, m.extra)) {
      walk.end = WalkEnd::kCut;
      return walk;
    }
    const bool wide = ApplyZip64(m);

    std::uint64_t next = 0;
    if ((m.flags & kFlagDescriptor) != 0) {
      const auto d = FindDescriptor(archive, archive_size, m.data_offset, wide);
      if (!d) {
        m.whole = false;
        walk.members.push_back(std::move(m));
        walk.end = WalkEnd::kCut;
        return walk;
      }
      m.crc = d->crc;
      m.compressed_size = d->compressed_size;
      m.uncompressed_size = d->uncompressed_size;
      next = m.data_offset + d->compressed_size + d->size_bytes;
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
