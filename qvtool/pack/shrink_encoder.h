// Our encoder for ZIP method 1, shrinking: LZW over the bytes with codes of
// 9 to 13 bits. The code size grows only when the stream says so (control
// code 256 followed by 1), and a full table is partly cleared by the stream
// (256 followed by 2), which frees every leaf of the string tree; freed codes
// are reused lowest first. The encoder keeps a mirror of the decoder's table
// so that both assign the same code numbers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::tools {

struct ShrinkResult {
  std::vector<std::uint8_t> bytes;
  unsigned partial_clears = 0;  // 256,2 sequences written
  unsigned final_code_size = 9;
};

// The shrunk form of `data` (empty for empty data).
ShrinkResult Shrink(std::span<const std::uint8_t> data);

}  // namespace qv::tools
