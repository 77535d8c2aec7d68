// Sums and differences of sizes and offsets read from a file, checked: a
// value that does not fit 64 unsigned bits is an empty result (a damaged
// record to refuse), never a wrapped number or a signed overflow.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::platform {

// a + b, or nothing where it exceeds 2^64 - 1.
inline std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// a - b, or nothing where b is the larger.
inline std::optional<std::uint64_t> CheckedSub(std::uint64_t a, std::uint64_t b) {
  if (b > a) return std::nullopt;
  return a - b;
}

// Whether `length` bytes from `offset` lie within the first `limit` bytes.
inline bool SpanWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
  return length <= limit && offset <= limit - length;
}

}  // namespace qv::platform
