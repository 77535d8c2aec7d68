// Extra field layouts (little-endian): id (2), data size (2), data.
//   0x0001  size (8), compressed size (8), local header offset (8), disk
//           start (4): each only where its header field holds the marker
//   0x5455  flags (1: bit 0 modification time), then the times flagged (4 each)
//   0x7075  version (1), CRC-32 of the header's name (4), the UTF-8 name
//   0x9901  version (2), vendor "AE" (2), strength (1), real method (2)
#include "archive/zip/extra_fields.h"

#include "platform/little_endian.h"

namespace qv::archive::zip {

using platform::AppendLittle;
using platform::Read16;
using platform::Read32;
using platform::Read64;

std::optional<ExtraField> ExtraFields::Next() {
  if (malformed_ || block_.size() - at_ < 4) return std::nullopt;
  const std::uint16_t id = Read16(block_.data() + at_);
  const std::size_t size = Read16(block_.data() + at_ + 2);
  if (size > block_.size() - at_ - 4) {
    malformed_ = true;
    return std::nullopt;
  }
  const ExtraField field{id, block_.subspan(at_ + 4, size)};
  at_ += 4 + size;
  return field;
}

std::optional<std::span<const std::uint8_t>> FindExtraField(std::span<const std::uint8_t> block, std::uint16_t id) {
  ExtraFields fields(block);
  while (const std::optional<ExtraField> field = fields.Next())
    if (field->id == id) return field->data;
  return std::nullopt;
}

Zip64Values ParseZip64Field(std::span<const std::uint8_t> data, Zip64Marked marked) {
  Zip64Values values;
  std::size_t at = 0;
  auto take = [&](bool wanted, std::optional<std::uint64_t>& into) {
    if (!wanted || !values.complete) return;
    if (data.size() - at < 8) {
      values.complete = false;
      return;
    }
    into = Read64(data.data() + at);
    at += 8;
  };
  take(marked.size, values.size);
  take(marked.packed_size, values.packed_size);
  take(marked.header_offset, values.header_offset);
  return values;
}

std::optional<UnicodePathField> ParseUnicodePathField(std::span<const std::uint8_t> data) {
  if (data.size() < 5 || data[0] != 1) return std::nullopt;
  return UnicodePathField{Read32(data.data() + 1), data.subspan(5)};
}

std::optional<std::int32_t> ParseExtendedTimeMtime(std::span<const std::uint8_t> data) {
  if (data.size() < 5 || (data[0] & 1) == 0) return std::nullopt;
  return static_cast<std::int32_t>(Read32(data.data() + 1));
}

void AppendExtendedTimeField(std::vector<std::uint8_t>& out, std::uint32_t unix_mtime) {
  AppendLittle(out, kExtendedTimeFieldId, 2);
  AppendLittle(out, 5, 2);
  out.push_back(1);  // the modification time alone
  AppendLittle(out, unix_mtime, 4);
}

std::optional<WinZipAesField> ParseWinZipAesField(std::span<const std::uint8_t> data) {
  if (data.size() != 7 || data[2] != 'A' || data[3] != 'E') return std::nullopt;
  WinZipAesField field;
  field.version = Read16(data.data());
  field.strength = data[4];
  field.real_method = Read16(data.data() + 5);
  if (field.version < 1 || field.version > 2 || field.strength < 1 || field.strength > 3) return std::nullopt;
  return field;
}

std::optional<WinZipAesField> FindWinZipAesField(std::span<const std::uint8_t> block) {
  const std::optional<std::span<const std::uint8_t>> data = FindExtraField(block, kWinZipAesFieldId);
  return data ? ParseWinZipAesField(*data) : std::nullopt;
}

}  // namespace qv::archive::zip
