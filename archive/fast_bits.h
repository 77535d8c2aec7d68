// The bit reader of the decoders' fast loops, held in registers: a 64-bit
// buffer (least significant bit first) topped up by one 8-byte load
// straight from MemberIo's input buffer, while enough unread bytes remain
// there that no refill of the buffer can be needed.
//
// A Refill tops the buffer up to 56-63 bits (kRefillBits at least) and
// takes at most 7 bytes: it loads the 8 bytes at `in`, keeps those above
// `count`, and moves `in` on by the whole bytes that fitted. Above `count`
// the buffer therefore holds the input bits that follow, up to bit 63, so a
// loop that has consumed n bits since the last refill can still look at the
// next 64 - n bits before it refills again; loading those bytes again later
// changes nothing. Store puts the state back into MemberIo with the bits
// above `count` cleared, as its byte-at-a-time operations expect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/little_endian.h"
#include "archive/member_io.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

struct FastBits {
  // The fewest bits held after a Refill, and what one reads and takes.
  static constexpr unsigned kRefillBits = 56;
  static constexpr std::size_t kLoadBytes = 8;
  static constexpr std::size_t kMaxBytesTaken = 7;
  // The unread input bytes a loop needs before a step that makes `refills`
  // Refills: every load but the last starts at most 7 bytes further on.
  static constexpr std::size_t InputMargin(unsigned refills) { return kLoadBytes + (refills - 1) * kMaxBytesTaken; }
  // The bits a loop can still look at, `consumed` bits after a Refill.
  static constexpr unsigned VisibleAfter(unsigned consumed) { return 64 - consumed; }

  std::uint64_t bits;
  unsigned count;
  const std::uint8_t* in;
  const std::uint8_t* end;

  explicit FastBits(const MemberIo& io)
      : bits(io.bit_buffer), count(io.bit_count), in(io.InputData() + io.input_pos), end(io.InputData() + io.input_end) {}

  // True while `margin` unread bytes (InputMargin of the step's refills)
  // remain in the input buffer.
  bool HasInput(std::size_t margin) const { return static_cast<std::size_t>(end - in) >= margin; }
  void Refill() {
    bits |= LoadLittle64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
  }
  void Drop(unsigned n) {
    bits >>= n;
    count -= n;
  }
  void Store(MemberIo& io) const {
    io.bit_buffer = bits & ((std::uint64_t{1} << count) - 1);
    io.bit_count = count;
    io.input_pos = static_cast<std::size_t>(in - io.InputData());
  }
};

}  // namespace qv::archive
