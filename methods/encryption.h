// Which encryption a member's data carries, from its flags, its method and
// its extra fields: none, traditional PKWARE (flag bit 0), WinZip AES
// (method 99 with the 0x9901 field) or PKWARE strong encryption (flag bit 6,
// or the 0x0017 strong-encryption header field), which is only named.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/zip/extra_fields.h"

namespace qv::methods {

enum class Encryption { kNone, kTraditional, kWinZipAes, kStrong };

// The 0x9901 extra field of a WinZip AES member, read from an extra block.
using archive::zip::FindWinZipAesField;
using archive::zip::WinZipAesField;

Encryption EncryptionOf(std::uint16_t flags, std::uint16_t method, std::span<const std::uint8_t> extra);
// "traditional PKWARE encryption", "WinZip AES-256", "PKWARE strong encryption".
std::string EncryptionName(Encryption encryption, std::span<const std::uint8_t> extra = {});

}  // namespace qv::methods
