// Little-endian integers read from a byte buffer (the fields of ZIP headers
// and BMP headers, and whole words for the decoders' bit buffers and the
// CRC folding) and appended to one (the ZIP records written).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::platform {

inline std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline std::uint64_t Read64(const std::uint8_t* p) { return std::uint64_t{Read32(p)} | std::uint64_t{Read32(p + 4)} << 32; }
// Eight bytes at once (one unaligned load on a little-endian machine).
inline std::uint64_t LoadLittle64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// The low `bytes` bytes of `v` appended, lowest first.
inline void AppendLittle(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

}  // namespace qv::platform
