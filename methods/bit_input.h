// Bits from a Reader, least significant bit of each byte first, for our own
// decoders (reduce). Past the end of the stream it yields zero bits and
// remembers that it did, so a decoder checks once where it matters.
#pragma once

#include <array>
#include <cstdint>

#include "methods/byte_streams.h"

namespace qv::methods {

class BitInput {
 public:
  explicit BitInput(Reader& reader) : reader_(reader) {}
  // n <= 24 bits.
  std::uint32_t Get(unsigned n) {
    while (count_ < n) {
      held_ |= std::uint32_t{NextByte()} << count_;
      count_ += 8;
    }
    const std::uint32_t value = held_ & ((1u << n) - 1u);
    held_ >>= n;
    count_ -= n;
    return value;
  }
  bool overrun() const { return overrun_; }

 private:
  std::uint8_t NextByte() {
    if (pos_ == end_) {
      pos_ = 0;
      end_ = reader_.Read(buffer_);
      if (end_ == 0) {
        overrun_ = true;
        return 0;
      }
    }
    return buffer_[pos_++];
  }

  Reader& reader_;
  std::array<std::uint8_t, 16 * 1024> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint32_t held_ = 0;
  unsigned count_ = 0;
  bool overrun_ = false;
};

}  // namespace qv::methods
