// Store copies, deflate goes through zlib at level 9, shrink and implode
// through our own encoders.
#include "qvtool/pack/member_encoder.h"

#include <array>
#include <utility>

#include "qvtool/pack/shrink_encoder.h"
#include "qvtool/pack/zip_writer.h"
#include "qvtool/pack/zlib_codec.h"

namespace qv::tools {
namespace {
// Ties method names to methods in one table, searched in both directions, and turns a member's
// data into the ZIP method number, flags and bytes that belong together. Callers should take all
// three from the same result, because the method used can differ from the one asked for.
constexpr std::array<std::pair<std::string_view, PackMethod>, 4> kMethodNames{{
    {"store", PackMethod::kStore},
    {"deflate", PackMethod::kDeflate},
    {"shrink", PackMethod::kShrink},
    {"implode", PackMethod::kImplode},
}};
}  // namespace

std::optional<PackMethod> PackMethodFromName(std::string_view name) {
  for (const auto& [text, method] : kMethodNames) {
    if (text == name) return method;
  }
  return std::nullopt;
}

std::string_view PackMethodName(PackMethod method) {
  for (const auto& [text, m] : kMethodNames) {
    if (m == method) return text;
  }
  return "?";
}

EncodedMember EncodeMember(std::span<const std::uint8_t> data, PackMethod method, const ImplodeOptions& implode) {
  EncodedMember out;
  // Switching the method, rather than returning early, sends empty input through the store case,
  // so its method number and flags stay consistent.
  if (data.empty()) method = PackMethod::kStore;
  switch (method) {
    case PackMethod::kStore:
      out.method = kMethodStored;
      out.bytes.assign(data.begin(), data.end());
      break;
    case PackMethod::kDeflate:
      out.method = kMethodDeflated;
      out.bytes = DeflateRaw(data);
      break;
    case PackMethod::kShrink:
      out.method = kMethodShrunk;
      out.bytes = Shrink(data).bytes;
      break;
    case PackMethod::kImplode: {
      ImplodeResult imploded = Implode(data, implode);
      out.method = kMethodImploded;
      // With kAuto the literal tree bit is known only after encoding. The other cases leave flags
      // at 0.
      out.flags = imploded.flags;
      out.bytes = std::move(imploded.bytes);
      break;
    }
  }
  return out;
}

}  // namespace qv::tools
