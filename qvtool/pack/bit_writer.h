// A bit stream written least significant bit first, as ZIP's shrink and
// implode streams (and deflate) are read: the first bit written is bit 0 of
// the first byte.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::tools {

class BitWriter {
 public:
  // Appends the low `count` (at most 32) bits of `value`, lowest first.
  void Put(std::uint32_t value, unsigned count) {
    pending_ |= std::uint64_t{value & LowMask(count)} << pending_count_;
    pending_count_ += count;
    while (pending_count_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(pending_));
      pending_ >>= 8;
      pending_count_ -= 8;
    }
  }

  // Appends the `count` bits of `code` from its most significant one down:
  // the order in which prefix codes are read.
  void PutMsbFirst(std::uint32_t code, unsigned count) { Put(ReverseBits(code, count), count); }

  // Pads the last byte with zero bits and hands over the bytes.
  std::vector<std::uint8_t> Finish() {
    if (pending_count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(pending_));
    pending_ = 0;
    pending_count_ = 0;
    return std::move(bytes_);
  }

  std::uint64_t bit_count() const { return bytes_.size() * 8 + pending_count_; }

  static std::uint32_t ReverseBits(std::uint32_t code, unsigned count) {
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < count; ++i) reversed |= ((code >> i) & 1u) << (count - 1 - i);
    return reversed;
  }

 private:
  static std::uint32_t LowMask(unsigned count) {
    return count >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << count) - 1;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint64_t pending_ = 0;
  unsigned pending_count_ = 0;
};

}  // namespace qv::tools
