// The ZIP structures as APPNOTE names them: the signatures, the general
// purpose flags, the ZIP64 markers and the ids of the extra fields read.
// The layouts of the records themselves are in archive/zip/records.cpp,
// which alone reads and writes them.
#pragma once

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
// The first bytes of an archive written as a split archive of one part.
inline constexpr std::uint32_t kSinglePartSplitSignature = Signature('0', '0');

// General purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
// Bits 1 and 2: deflate's compression level, or implode's dictionary and trees.
inline constexpr std::uint16_t kFlagsMethodOptions = 3u << 1;
inline constexpr std::uint16_t kFlagDescriptor = 1u << 3;          // sizes and CRC follow the data
inline constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;               // name and comment are UTF-8

// A 32-bit size or offset field, or a 16-bit count or disk number, that
// stands for the value of a ZIP64 record or field.
inline constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;
inline constexpr std::uint16_t kZip64Marker16 = 0xFFFFu;

// Extra field ids.
inline constexpr std::uint16_t kZip64FieldId = 0x0001;             // 64-bit sizes and offset
inline constexpr std::uint16_t kStrongEncryptionFieldId = 0x0017;  // PKWARE's strong encryption header
inline constexpr std::uint16_t kExtendedTimeFieldId = 0x5455;      // "UT": Unix times
inline constexpr std::uint16_t kUnicodePathFieldId = 0x7075;       // "up": the name in UTF-8
inline constexpr std::uint16_t kWinZipAesFieldId = 0x9901;         // "AE": WinZip AES

// Host systems ("version made by", high byte).
inline constexpr std::uint8_t kHostMsDos = 0;
inline constexpr std::uint8_t kHostUnix = 3;

}  // namespace qv::archive::zip
