// What the tools take from zlib: raw deflate (RFC 1951, no zlib header) as
// ZIP method 8 stores it, and the ZIP CRC-32.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

namespace qv::tools {

// level 0-9; strategy one of zlib's (Z_DEFAULT_STRATEGY, Z_FIXED, ...).
// Level 0 gives stored blocks only, Z_FIXED fixed-code blocks only.
std::vector<std::uint8_t> DeflateRaw(std::span<const std::uint8_t> data, int level = 9,
                                     int strategy = Z_DEFAULT_STRATEGY);

// zlib's CRC-32 of the data (the ZIP CRC, complemented as stored).
std::uint32_t ZipCrc32(std::span<const std::uint8_t> data);

}  // namespace qv::tools
