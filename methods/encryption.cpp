// Telling the encryptions apart, and the 0x9901 field.
#include "methods/encryption.h"

#include "platform/little_endian.h"

namespace qv::methods {

namespace {

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrong = 0x0040;
constexpr std::uint16_t kMethodWinZipAes = 99;
constexpr std::uint16_t kWinZipAesFieldId = 0x9901;
constexpr std::uint16_t kStrongHeaderFieldId = 0x0017;

// The data of the first field with this id, or an empty span.
std::optional<std::span<const std::uint8_t>> FindField(std::span<const std::uint8_t> extra, std::uint16_t id) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t field_id = platform::Read16(&extra[at]);
    const std::size_t size = platform::Read16(&extra[at + 2]);
    if (at + 4 + size > extra.size()) return std::nullopt;
    if (field_id == id) return extra.subspan(at + 4, size);
    at += 4 + size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WinZipAesField> FindWinZipAesField(std::span<const std::uint8_t> extra) {
  // version (2), vendor "AE" (2), strength (1), real method (2).
  const auto data = FindField(extra, kWinZipAesFieldId);
  if (!data || data->size() != 7 || (*data)[2] != 'A' || (*data)[3] != 'E') return std::nullopt;
  WinZipAesField field;
  field.version = platform::Read16(&(*data)[0]);
  field.strength = (*data)[4];
  field.real_method = platform::Read16(&(*data)[5]);
  if (field.version < 1 || field.version > 2 || field.strength < 1 || field.strength > 3) return std::nullopt;
  return field;
}

Encryption EncryptionOf(std::uint16_t flags, std::uint16_t method, std::span<const std::uint8_t> extra) {
  if ((flags & kFlagEncrypted) == 0) return Encryption::kNone;
  if ((flags & kFlagStrong) != 0 || FindField(extra, kStrongHeaderFieldId)) return Encryption::kStrong;
  if (method == kMethodWinZipAes) return Encryption::kWinZipAes;
  return Encryption::kTraditional;
}

std::string EncryptionName(Encryption encryption, std::span<const std::uint8_t> extra) {
  switch (encryption) {
    case Encryption::kNone:
      return "no encryption";
    case Encryption::kTraditional:
      return "traditional PKWARE encryption";
    case Encryption::kWinZipAes: {
      const auto field = FindWinZipAesField(extra);
      return field ? "WinZip AES-" + std::to_string(64 + 64 * field->strength) : "WinZip AES";
    }
    case Encryption::kStrong:
      return "PKWARE strong encryption";
  }
  return "unknown encryption";
}

}  // namespace qv::methods
