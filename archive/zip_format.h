// The ZIP structures as APPNOTE lays them out: the signatures, and the
// offsets of the fields within each fixed-size header (all integers
// little-endian). The reader, qvtool's archive model and its writer share
// them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::archive::zip {

// "PK" followed by two bytes, as a little-endian value.
inline constexpr std::uint32_t Signature(std::uint8_t third, std::uint8_t fourth) {
  return 0x4B50u | std::uint32_t{third} << 16 | std::uint32_t{fourth} << 24;
}
inline constexpr std::uint32_t kLocalHeaderSignature = Signature(3, 4);
inline constexpr std::uint32_t kCentralHeaderSignature = Signature(1, 2);
inline constexpr std::uint32_t kEndRecordSignature = Signature(5, 6);
inline constexpr std::uint32_t kZip64EndRecordSignature = Signature(6, 6);
inline constexpr std::uint32_t kZip64LocatorSignature = Signature(6, 7);
// Before the CRC and sizes that follow a member's data under kFlagDescriptor;
// optional, and also the first bytes of a split archive's first part.
inline constexpr std::uint32_t kDescriptorSignature = Signature(7, 8);

// General purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagDescriptor = 1u << 3;  // sizes and CRC follow the data
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;       // name and comment are UTF-8

// A 32-bit size or offset field that stands for a ZIP64 value.
inline constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;

// Local file header: 30 bytes, then the name and the extra field, then the
// data.
struct LocalHeader {
  static constexpr std::size_t kBytes = 30;
  static constexpr std::size_t kFlagsAt = 6;
  static constexpr std::size_t kMethodAt = 8;
  static constexpr std::size_t kDateTimeAt = 10;  // DOS time (low 16 bits), date (high 16)
  static constexpr std::size_t kCrcAt = 14;
  static constexpr std::size_t kPackedSizeAt = 18;
  static constexpr std::size_t kSizeAt = 22;
  static constexpr std::size_t kNameLengthAt = 26;
  static constexpr std::size_t kExtraLengthAt = 28;
};

// Central directory file header: 46 bytes, then the name, the extra field
// and the comment.
struct CentralHeader {
  static constexpr std::size_t kBytes = 46;
  static constexpr std::size_t kHostSystemAt = 5;  // high byte of "version made by"; 0 is MS-DOS
  static constexpr std::size_t kFlagsAt = 8;
  static constexpr std::size_t kMethodAt = 10;
  static constexpr std::size_t kDateTimeAt = 12;
  static constexpr std::size_t kCrcAt = 16;
  static constexpr std::size_t kPackedSizeAt = 20;
  static constexpr std::size_t kSizeAt = 24;
  static constexpr std::size_t kNameLengthAt = 28;
  static constexpr std::size_t kExtraLengthAt = 30;
  static constexpr std::size_t kCommentLengthAt = 32;
  static constexpr std::size_t kExternalAttributesAt = 38;  // its low byte: the DOS attributes
  static constexpr std::size_t kHeaderOffsetAt = 42;
};

// End of central directory record: 22 bytes, then the comment.
struct EndRecord {
  static constexpr std::size_t kBytes = 22;
  static constexpr std::size_t kDiskAt = 4;  // the number of this part of a split archive (0: whole)
  static constexpr std::size_t kDirectoryDiskAt = 6;  // the part where the directory starts
  static constexpr std::size_t kEntriesAt = 10;  // entries in the whole directory
  static constexpr std::size_t kDirectorySizeAt = 12;
  static constexpr std::size_t kDirectoryStartAt = 16;
  static constexpr std::size_t kCommentLengthAt = 20;
};

}  // namespace qv::archive::zip
