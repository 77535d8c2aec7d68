// The records of archive/zip/, written: each local header with its name
// and extra field, the central entries, the end record. "Version made by"
// names MS-DOS (host 0), so readers take the low byte of the external
// attributes as the DOS attribute byte, or Unix (host 3), whose mode stands
// in the high 16 bits.
#include "qvtool/pack/zip_writer.h"

#include <algorithm>
#include <limits>

#include "archive/zip/extra_fields.h"
#include "archive/zip/records.h"

namespace qv::tools {
namespace {

namespace zip = archive::zip;

constexpr std::uint16_t kVersionMadeBy = 20;                            // 2.0 on MS-DOS
constexpr std::uint16_t kVersionMadeByUnix = zip::kHostUnix << 8 | 30;  // 3.0 on Unix, as Info-ZIP zip 3.0 writes
constexpr std::uint64_t kMaxField32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kMaxMembers = std::numeric_limits<std::uint16_t>::max();

// Deflate came with version 2.0; everything else reads with 1.0.
std::uint16_t VersionNeeded(std::uint16_t method) { return method == kMethodDeflated ? 20 : 10; }

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool IsAscii(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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
  // The extended timestamp holds the modification time only, the same in
  // the local and the central header.
  std::vector<std::uint8_t> extra;
  if (m.unix_host) zip::AppendExtendedTimeField(extra, static_cast<std::uint32_t>(m.unix_mtime));

  const zip::LocalHeader local{
      .version_needed = VersionNeeded(m.method),
      .flags = static_cast<std::uint16_t>(m.unix_host && !IsAscii(m.name) ? m.flags | zip::kFlagUtf8 : m.flags),
      .method = m.method,
      .dos_date_time = m.dos_date_time,
      .crc32 = m.crc,
      .packed_size = static_cast<std::uint32_t>(m.data.size()),
      .size = static_cast<std::uint32_t>(m.uncompressed_size),
      .name_length = static_cast<std::uint16_t>(m.name.size()),
      .extra_length = static_cast<std::uint16_t>(extra.size()),
  };
  std::vector<std::uint8_t> header;
  zip::AppendLocalHeader(header, local);
  header.insert(header.end(), m.name.begin(), m.name.end());
  header.insert(header.end(), extra.begin(), extra.end());

  const zip::CentralEntry entry{
      .version_made_by = m.unix_host ? kVersionMadeByUnix : kVersionMadeBy,
      .version_needed = local.version_needed,
      .flags = local.flags,
      .method = local.method,
      .dos_date_time = local.dos_date_time,
      .crc32 = local.crc32,
      .packed_size = local.packed_size,
      .size = local.size,
      .external_attributes = m.unix_host ? m.unix_mode << 16 | m.attributes : m.attributes,
      .header_offset = static_cast<std::uint32_t>(offset_),
      .name = BytesOf(m.name),
      .extra = extra,
      .comment = {},
  };

  Emit(header);
  Emit(m.data);
  zip::AppendCentralEntry(directory_, entry);
  ++count_;
}

void ZipWriter::Finish() {
  if (offset_ + directory_.size() > kMaxField32) throw ZipLimitError("archive too large for a ZIP archive without ZIP64");
  const zip::EndRecord end{
      .disk_entries = static_cast<std::uint16_t>(count_),
      .entries = static_cast<std::uint16_t>(count_),
      .directory_size = static_cast<std::uint32_t>(directory_.size()),
      .directory_offset = static_cast<std::uint32_t>(offset_),
  };
  Emit(directory_);
  std::vector<std::uint8_t> record;
  zip::AppendEndRecord(record, end);
  Emit(record);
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
