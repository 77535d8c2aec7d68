// Our encoder for ZIP method 6, imploding: matches within a 4K or 8K
// dictionary coded with Shannon-Fano trees (length and distance, and
// optionally a literal tree), written as the tree descriptions the format
// stores at the start of the data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::tools {

// General purpose flag bits of an imploded member.
inline constexpr std::uint16_t kImplodeLargeDictionaryFlag = 0x0002;  // 8K dictionary
inline constexpr std::uint16_t kImplodeLiteralTreeFlag = 0x0004;       // three trees

enum class LiteralTree { kAuto, kAlways, kNever };

struct ImplodeOptions {
  bool large_dictionary = true;             // 8K, else 4K
  LiteralTree literal_tree = LiteralTree::kAuto;  // kAuto keeps the smaller form
};

struct ImplodeResult {
  std::vector<std::uint8_t> bytes;
  std::uint16_t flags = 0;  // kImplodeLargeDictionaryFlag, kImplodeLiteralTreeFlag
};

// The stored form of one tree: a byte "count - 1", then one byte per run of
// at most 16 equal lengths (high nibble run - 1, low nibble length - 1).
// Every length must be 1 to 16.
std::vector<std::uint8_t> ImplodeTreeDescription(std::span<const std::uint8_t> lengths);

ImplodeResult Implode(std::span<const std::uint8_t> data, const ImplodeOptions& options = {});

}  // namespace qv::tools
