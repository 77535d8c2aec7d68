// The archive reader's result codes in words, for messages (DOS errors:
// platform::DosErrorText).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_error.h"

namespace qv::tools {

// "CRC mismatch: the extracted data is damaged (-1)" and the like; for -6
// the member's method: "compression method 14 is not supported (-6)".
std::string ResultWords(std::int32_t code, std::uint16_t method = 0);

}  // namespace qv::tools
