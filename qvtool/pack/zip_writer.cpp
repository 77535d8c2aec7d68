// Local file header (30 bytes + name), central directory header (46 bytes
// + name) and end of central directory record (22 bytes), little-endian, as
// APPNOTE lays them out. "Version made by" names MS-DOS (host 0), so readers
// take the low byte of the external attributes as the DOS attribute byte,
// or Unix (host 3), whose mode stands in the high 16 bits.
#include "qvtool/pack/zip_writer.h"

#include <algorithm>
#include <limits>

#include "archive/zip_format.h"

namespace qv::tools {
namespace {

using archive::zip::kCentralHeaderSignature;
using archive::zip::kEndRecordSignature;
using archive::zip::kFlagUtf8;
using archive::zip::kLocalHeaderSignature;

constexpr std::uint16_t kVersionMadeBy = 20;                     // 2.0 on MS-DOS
constexpr std::uint16_t kVersionMadeByUnix = 3 << 8 | 30;         // 3.0 on Unix, as Info-ZIP zip 3.0 writes
constexpr std::uint16_t kTimestampExtraId = 0x5455;  // flags byte (bit 0: mtime), then the mtime
constexpr std::uint64_t kMaxField32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kMaxMembers = std::numeric_limits<std::uint16_t>::max();

// Deflate came with version 2.0; everything else reads with 1.0.
std::uint16_t VersionNeeded(std::uint16_t method) { return method == kMethodDeflated ? 20 : 10; }

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutName(std::vector<std::uint8_t>& out, const std::string& name) { out.insert(out.end(), name.begin(), name.end()); }

bool IsAscii(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The extended-timestamp field: the modification time only, the same in
// the local and the central header.
std::vector<std::uint8_t> TimestampExtra(std::int64_t unix_mtime) {
  std::vector<std::uint8_t> extra;
  Put16(extra, kTimestampExtraId);
  Put16(extra, 5);
  extra.push_back(1);
  Put32(extra, static_cast<std::uint32_t>(unix_mtime));
  return extra;
}

}  // namespace

void ZipWriter::Emit(std::span<const std::uint8_t> bytes) {
  sink_(bytes);
  offset_ += bytes.size();
}

void ZipWriter::Add(const ZipMember& m) {
  if (m.name.empty() || m.name.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw ZipLimitError("member name empty or too long: " + m.name);
  }
  if (m.uncompressed_size > kMaxField32 || m.data.size() > kMaxField32) {
    throw ZipLimitError("member too large for a ZIP archive without ZIP64: " + m.name);
  }
  if (offset_ > kMaxField32) throw ZipLimitError("archive too large for a ZIP archive without ZIP64");
  if (count_ == kMaxMembers) throw ZipLimitError("more than 65535 members");
  const auto header_offset = static_cast<std::uint32_t>(offset_);
  const auto packed = static_cast<std::uint32_t>(m.data.size());
  const auto size = static_cast<std::uint32_t>(m.uncompressed_size);
  const auto flags = static_cast<std::uint16_t>(m.unix_host && !IsAscii(m.name) ? m.flags | kFlagUtf8 : m.flags);
  const std::vector<std::uint8_t> extra = m.unix_host ? TimestampExtra(m.unix_mtime) : std::vector<std::uint8_t>{};
  const std::uint32_t attributes = m.unix_host ? m.unix_mode << 16 | m.attributes : m.attributes;

  std::vector<std::uint8_t> local;
  Put32(local, kLocalHeaderSignature);
  Put16(local, VersionNeeded(m.method));
  Put16(local, flags);
  Put16(local, m.method);
  Put32(local, m.dos_date_time);
  Put32(local, m.crc);
  Put32(local, packed);
  Put32(local, size);
  Put16(local, static_cast<std::uint32_t>(m.name.size()));
  Put16(local, static_cast<std::uint32_t>(extra.size()));
  PutName(local, m.name);
  local.insert(local.end(), extra.begin(), extra.end());
  Emit(local);
  Emit(m.data);

  Put32(directory_, kCentralHeaderSignature);
  Put16(directory_, m.unix_host ? kVersionMadeByUnix : kVersionMadeBy);
  Put16(directory_, VersionNeeded(m.method));
  Put16(directory_, flags);
  Put16(directory_, m.method);
  Put32(directory_, m.dos_date_time);
  Put32(directory_, m.crc);
  Put32(directory_, packed);
  Put32(directory_, size);
  Put16(directory_, static_cast<std::uint32_t>(m.name.size()));
  Put16(directory_, static_cast<std::uint32_t>(extra.size()));
  Put16(directory_, 0);  // comment length
  Put16(directory_, 0);  // disk number start
  Put16(directory_, 0);  // internal attributes
  Put32(directory_, attributes);
  Put32(directory_, header_offset);
  PutName(directory_, m.name);
  directory_.insert(directory_.end(), extra.begin(), extra.end());
  ++count_;
}

void ZipWriter::Finish() {
  if (offset_ + directory_.size() > kMaxField32) throw ZipLimitError("archive too large for a ZIP archive without ZIP64");
  const auto directory_offset = static_cast<std::uint32_t>(offset_);
  const auto directory_size = static_cast<std::uint32_t>(directory_.size());
  Emit(directory_);
  std::vector<std::uint8_t> end;
  Put32(end, kEndRecordSignature);
  Put16(end, 0);  // number of this disk
  Put16(end, 0);  // disk where the directory starts
  Put16(end, count_);
  Put16(end, count_);
  Put32(end, directory_size);
  Put32(end, directory_offset);
  Put16(end, 0);  // comment length
  Emit(end);
  directory_.clear();
}

std::vector<std::uint8_t> BuildZip(const std::vector<ZipMember>& members) {
  std::vector<std::uint8_t> archive;
  ZipWriter writer([&](std::span<const std::uint8_t> bytes) { archive.insert(archive.end(), bytes.begin(), bytes.end()); });
  for (const ZipMember& m : members) writer.Add(m);
  writer.Finish();
  return archive;
}

}  // namespace qv::tools
