// Which encryption a member's data carries, from its flags, its method and
// its extra fields: none, traditional PKWARE (flag bit 0), WinZip AES
// (method 99 with the 0x9901 field) or PKWARE strong encryption (flag bit 6,
// or the 0x0017 strong-encryption header field), which is only named.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::methods {

enum class Encryption { kNone, kTraditional, kWinZipAes, kStrong };

// The 0x9901 extra field of a WinZip AES member.
struct WinZipAesField {
  std::uint16_t version = 0;       // 1 (AE-1: CRC stored) or 2 (AE-2: CRC zero)
  std::uint8_t strength = 0;       // 1, 2, 3: 128-, 192-, 256-bit key
  std::uint16_t real_method = 0;   // the method of the data under the encryption
};

// The field inside an extra block; nullopt when absent or malformed.
std::optional<WinZipAesField> FindWinZipAesField(std::span<const std::uint8_t> extra);

Encryption EncryptionOf(std::uint16_t flags, std::uint16_t method, std::span<const std::uint8_t> extra);
// "traditional PKWARE encryption", "WinZip AES-256", "PKWARE strong encryption".
std::string EncryptionName(Encryption encryption, std::span<const std::uint8_t> extra = {});

}  // namespace qv::methods
