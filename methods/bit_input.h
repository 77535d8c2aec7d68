// Bytes and bits from a Reader for our own decoders: bytes for PPMd's range
// decoder, bits least significant first for reduce. Past the end of the
// stream they yield zeros and remember that they did, so a decoder checks
// once where it matters.
#pragma once

#include <array>
#include <cstdint>

#include "methods/byte_streams.h"

namespace qv::methods {

class ByteInput {
 public:
  explicit ByteInput(Reader& reader) : reader_(reader) {}
  std::uint8_t Next() {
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
  bool overrun() const { return overrun_; }

 private:
  Reader& reader_;
  std::array<std::uint8_t, 16 * 1024> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool overrun_ = false;
};

class BitInput {
 public:
  explicit BitInput(Reader& reader) : bytes_(reader) {}
  // n <= 24 bits.
  std::uint32_t Get(unsigned n) {
    while (count_ < n) {
      held_ |= std::uint32_t{bytes_.Next()} << count_;
      count_ += 8;
    }
    const std::uint32_t value = held_ & ((1u << n) - 1u);
    held_ >>= n;
    count_ -= n;
    return value;
  }
  bool overrun() const { return bytes_.overrun(); }

 private:
  ByteInput bytes_;
  std::uint32_t held_ = 0;
  unsigned count_ = 0;
};

}  // namespace qv::methods
