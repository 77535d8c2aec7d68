// The extra fields of a local header or central entry: the walk over a
// block of them (id, size, data, one after another) and the fields read,
// each by one function over its data: ZIP64 sizes and offset, the Unicode
// Path, the extended timestamp and WinZip AES. Every other field is
// skipped by its size. As with the records, the caller decides what a
// field that is missing or malformed means.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/zip/format.h"

namespace qv::archive::zip {

struct ExtraField {
  std::uint16_t id = 0;
  std::span<const std::uint8_t> data;
};

// The fields of an extra block in order. A field whose size runs past the
// block ends the walk and makes it malformed; fewer than 4 bytes left after
// the last field (padding some writers leave) end it as they are.
class ExtraFields {
 public:
  explicit ExtraFields(std::span<const std::uint8_t> block) : block_(block) {}
  // The next field; nothing at the end of the block or at a malformed field.
  std::optional<ExtraField> Next();
  bool malformed() const { return malformed_; }

 private:
  std::span<const std::uint8_t> block_;
  std::size_t at_ = 0;
  bool malformed_ = false;
};

// The data of the first field with this id, where the walk reaches one
// before any malformed field.
std::optional<std::span<const std::uint8_t>> FindExtraField(std::span<const std::uint8_t> block, std::uint16_t id);

// ZIP64 extended information (0x0001): the 8-byte values of the header
// fields that hold the marker, in the order size, compressed size, local
// header offset, and only those.
struct Zip64Marked {
  bool size = false;
  bool packed_size = false;
  bool header_offset = false;
};
struct Zip64Values {
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> packed_size;
  std::optional<std::uint64_t> header_offset;
  bool complete = true;  // every marked value was there
};
// The marked values, taken in order as far as the field's data holds them.
Zip64Values ParseZip64Field(std::span<const std::uint8_t> data, Zip64Marked marked);

// Info-ZIP Unicode Path (0x7075), version 1: the name in UTF-8 and the CRC
// of the header's own name it stands for.
struct UnicodePathField {
  std::uint32_t name_crc32 = 0;
  std::span<const std::uint8_t> name;
};
// Nothing for another version or a field too short.
std::optional<UnicodePathField> ParseUnicodePathField(std::span<const std::uint8_t> data);

// Extended timestamp (0x5455): the modification time in seconds since
// 1970 (signed 32 bits), where its flags say it is there.
std::optional<std::int32_t> ParseExtendedTimeMtime(std::span<const std::uint8_t> data);
// The whole field (id and size included) holding the modification time only.
void AppendExtendedTimeField(std::vector<std::uint8_t>& out, std::uint32_t unix_mtime);

// WinZip AES (0x9901) of a member of method 99.
struct WinZipAesField {
  std::uint16_t version = 0;      // 1 (AE-1: CRC stored) or 2 (AE-2: CRC zero)
  std::uint8_t strength = 0;      // 1, 2, 3: 128-, 192-, 256-bit key
  std::uint16_t real_method = 0;  // the method of the data under the encryption
};
// Nothing unless the field has its 7 bytes, the vendor "AE", a version and
// a strength of those above.
std::optional<WinZipAesField> ParseWinZipAesField(std::span<const std::uint8_t> data);
// The first 0x9901 field of an extra block, read; nothing when absent or
// malformed.
std::optional<WinZipAesField> FindWinZipAesField(std::span<const std::uint8_t> block);

}  // namespace qv::archive::zip
