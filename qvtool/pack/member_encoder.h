// The methods `qvtool pack` offers and the encoding of one member's data
// with them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qvtool/pack/implode_encoder.h"

namespace qv::tools {

enum class PackMethod { kStore, kDeflate, kShrink, kImplode };

// "store", "deflate", "shrink", "implode".
std::optional<PackMethod> PackMethodFromName(std::string_view name);
std::string_view PackMethodName(PackMethod method);

struct EncodedMember {
  std::uint16_t method = 0;  // the ZIP method number
  std::uint16_t flags = 0;   // general purpose flags the method needs
  std::vector<std::uint8_t> bytes;
};

// Empty data is always stored: there is nothing to compress, and a shrunk
// or imploded member of size 0 would still need a first code or trees.
EncodedMember EncodeMember(std::span<const std::uint8_t> data, PackMethod method, const ImplodeOptions& implode);

}  // namespace qv::tools
