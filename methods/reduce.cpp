// Methods 2 to 5, reduce with compression factors 1 to 4 (PKZIP 0.9x), from
// PKWARE's APPNOTE. Two layers:
//
//  1. Follower sets. The stream starts with 256 sets, for byte 255 down to
//     0: a 6-bit count N and N 8-bit followers. Then each byte, given the
//     byte before it (0 at the start): when the previous byte's set is
//     empty, 8 literal bits; else one bit, 1 for 8 literal bits, 0 for an
//     index of B(N) bits into the set, B(N) = max(1, ceil(log2 N)).
//  2. The probabilistic expansion of those bytes: 144 (DLE) escapes; DLE 0
//     is a literal 144; DLE V (V > 0) starts a match whose length is V's low
//     7 - factor + 1 bits (the bits kept by the factor's mask), 3 more; a
//     length field of all ones takes one more byte added to it; the next
//     byte with V's high bits above it is the distance less one, so a
//     distance reaches (V >> (8 - factor)) * 256 + byte + 1, at most 4096.
//     Bytes before the start of the output read as zeros.
//
// The stream has no end code: decoding stops at the declared size.
#include <array>

#include "methods/bit_input.h"
#include "methods/decoders.h"

namespace qv::methods {

namespace {

constexpr std::uint8_t kDle = 144;
// The window holds the farthest distance, 15 * 256 + 255 + 1 = 4096, and is
// flushed when full.
constexpr std::size_t kWindowSize = 8192;
constexpr std::size_t kWindowMask = kWindowSize - 1;

unsigned IndexBits(unsigned count) {
  unsigned bits = 1;
  while ((1u << bits) < count) ++bits;
  return bits;
}

struct FollowerSets {
  std::array<std::array<std::uint8_t, 64>, 256> followers{};
  std::array<std::uint8_t, 256> count{};
  std::array<std::uint8_t, 256> index_bits{};
};

}  // namespace

DecodeResult DecodeReduce(Reader& in, Output& out, unsigned factor) {
  if (!out.limit_known()) return {DecodeStatus::kUnsupportedMethod, "reduce without a known size"};
  BitInput bits(in);
  FollowerSets sets;
  for (int j = 255; j >= 0; --j) {
    const auto n = static_cast<std::uint8_t>(bits.Get(6));
    sets.count[j] = n;
    sets.index_bits[j] = static_cast<std::uint8_t>(IndexBits(n));
    for (unsigned i = 0; i < n; ++i) sets.followers[j][i] = static_cast<std::uint8_t>(bits.Get(8));
  }

  const unsigned length_mask = 0xFFu >> factor;  // factor 1: 0x7F ... factor 4: 0x0F
  std::array<std::uint8_t, kWindowSize> window{};
  std::uint64_t w = 0;  // bytes made so far; the next goes to w & kWindowMask
  std::uint64_t flushed = 0;
  const std::uint64_t size = out.limit();
  // A full window is flushed whole: `flushed` is always a multiple of its size.
  auto put = [&](std::uint8_t byte) {
    window[w & kWindowMask] = byte;
    ++w;
    if ((w & kWindowMask) != 0) return true;
    flushed = w;
    return out.Write(window);
  };

  enum class State { kLiteral, kAfterDle, kLength, kDistance };
  State state = State::kLiteral;
  std::uint8_t last = 0;
  unsigned v = 0;
  unsigned length = 0;
  while (w < size) {
    std::uint8_t c;
    if (sets.count[last] == 0 || bits.Get(1) == 1) {
      c = static_cast<std::uint8_t>(bits.Get(8));
    } else {
      const unsigned index = bits.Get(sets.index_bits[last]);
      if (index >= sets.count[last]) return Damaged("a reduce follower index beyond its set");
      c = sets.followers[last][index];
    }
    if (bits.overrun()) return Damaged("the reduce data ends early");
    last = c;

    switch (state) {
      case State::kLiteral:
        if (c == kDle) {
          state = State::kAfterDle;
        } else if (!put(c)) {
          return out.Failure();
        }
        break;
      case State::kAfterDle:
        if (c == 0) {
          if (!put(kDle)) return out.Failure();
          state = State::kLiteral;
        } else {
          v = c;
          length = c & length_mask;
          state = length == length_mask ? State::kLength : State::kDistance;
        }
        break;
      case State::kLength:
        length += c;
        state = State::kDistance;
        break;
      case State::kDistance: {
        const std::uint64_t distance = ((v >> (8 - factor)) << 8) + c + 1;
        for (unsigned i = 0; i < length + 3 && w < size; ++i) {
          const std::uint8_t byte = distance <= w ? window[(w - distance) & kWindowMask] : 0;
          if (!put(byte)) return out.Failure();
        }
        state = State::kLiteral;
        break;
      }
    }
  }
  if (w > flushed && !out.Write(std::span(window.data(), static_cast<std::size_t>(w - flushed)))) return out.Failure();
  return {};
}

}  // namespace qv::methods
