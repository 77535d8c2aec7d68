// Telling the encryptions apart.
#include "methods/encryption.h"

#include "archive/zip/format.h"

namespace qv::methods {

namespace {

constexpr std::uint16_t kMethodWinZipAes = 99;

}  // namespace

Encryption EncryptionOf(std::uint16_t flags, std::uint16_t method, std::span<const std::uint8_t> extra) {
  if ((flags & archive::zip::kFlagEncrypted) == 0) return Encryption::kNone;
  if ((flags & archive::zip::kFlagStrongEncryption) != 0 ||
      archive::zip::FindExtraField(extra, archive::zip::kStrongEncryptionFieldId))
    return Encryption::kStrong;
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
