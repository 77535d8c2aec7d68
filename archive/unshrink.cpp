// Unshrink: shrunk members (PKWARE's APPNOTE, method 1), LZW with codes of
// 9 to 13 bits, code-size increases and partial clears signalled by the
// control code 256.
//
// The code tables live inside the OutputWindow and fill it exactly, so
// Unshrink needs no other memory:
//
//   offset  size    contents
//   0       15872   prefix of codes 257-8192, 16 bits each: the prefix code,
//                   or for a free code the negated number of the next free
//                   code; bit 15 marks codes during a partial clear
//   15872   7936    suffix of codes 257-8192: the last byte of the string
//   23808   8193    decode stack: a string is unwound into it backwards
//   32001   767     output buffer, written whenever it is full
#include <cstring>

#include "archive/fast_bits.h"
#include "archive/member_io.h"

namespace qv::archive {
namespace {

constexpr unsigned kFirstCode = 257;
constexpr unsigned kLastCode = 8192;
constexpr unsigned kCodeCount = kLastCode - kFirstCode + 1;  // 7936
constexpr unsigned kControlCode = 256;
constexpr unsigned kMinCodeSize = 9;
constexpr unsigned kMaxCodeSize = 13;
constexpr unsigned kIncreaseCodeSize = 1;
constexpr unsigned kPartialClear = 2;
constexpr std::uint16_t kMark = 0x8000;

constexpr std::size_t kPrefixOffset = 0;
constexpr std::size_t kSuffixOffset = kPrefixOffset + 2 * kCodeCount;
constexpr std::size_t kStackOffset = kSuffixOffset + kCodeCount;
constexpr std::size_t kStackSize = 8193;
constexpr std::size_t kOutputOffset = kStackOffset + kStackSize;
constexpr std::size_t kOutputSize = 767;
static_assert(kOutputOffset + kOutputSize == kWindowSize, "the shrink tables fill the window exactly");

class ShrinkTables {
 public:
  explicit ShrinkTables(std::uint8_t* window) : window_(window) {}

  // The raw 16-bit prefix entry of a code 257-8192.
  std::uint16_t Prefix(unsigned code) const {
    std::uint16_t v;
    std::memcpy(&v, window_ + kPrefixOffset + 2 * (code - kFirstCode), 2);
    return v;
  }
  std::uint8_t* PrefixSlot(unsigned code) const { return window_ + kPrefixOffset + 2 * (code - kFirstCode); }
  void SetPrefix(unsigned code, std::uint16_t v) const {
    std::memcpy(window_ + kPrefixOffset + 2 * (code - kFirstCode), &v, 2);
  }
  // A free code's entry is negative: the next free code (258 to 8193),
  // negated. Outside a partial clear bit 15 tells it.
  bool IsFree(unsigned code) const { return (Prefix(code) & kMark) != 0; }
  void LinkFree(unsigned code, unsigned next) const { SetPrefix(code, static_cast<std::uint16_t>(0x10000u - next)); }
  unsigned NextFree(unsigned code) const { return 0x10000u - Prefix(code); }

  std::uint8_t& Suffix(unsigned code) const { return window_[kSuffixOffset + (code - kFirstCode)]; }
  std::uint8_t* Stack() const { return window_ + kStackOffset; }
  std::uint8_t* Output() const { return window_ + kOutputOffset; }

 private:
  std::uint8_t* window_;
};

// Codes come through FastBits: while one refill's bytes remain in the input
// buffer one load tops it up to 56-63 bits (4 codes of 13), else bytes come
// one at a time through MemberIo, whose refill sets end-of-input. Store puts
// the state back into MemberIo, where a data descriptor is read on.
static_assert(kMaxCodeSize <= FastBits::kRefillBits, "a code fits one refill");
struct CodeReader {
  MemberIo& io;
  FastBits b;

  explicit CodeReader(MemberIo& m) : io(m), b(m) {}

  unsigned Get(unsigned n) {
    if (b.count < n) Fill(n);
    unsigned v = static_cast<unsigned>(b.bits & ((1u << n) - 1));
    b.Drop(n);
    return v;
  }
  void Fill(unsigned n) {
    if (b.HasInput(FastBits::InputMargin(1))) {
      b.Refill();
      return;
    }
    while (b.count < n) {
      if (b.in >= b.end) {
        io.input_pos = static_cast<std::size_t>(b.in - io.input);
        io.Refill();
        b.in = io.input + io.input_pos;
        b.end = io.input + io.input_end;
      }
      b.bits |= std::uint64_t{*b.in++} << b.count;
      b.count += 8;
    }
  }
  void Store() { b.Store(io); }
};

struct ShrinkState {
  MemberIo& io;
  ShrinkTables tables;
  unsigned head = kFirstCode;  // first code of the free list; above 8192 when there is none
  unsigned high_water = kFirstCode - 1;  // the highest code ever taken: none above is in use
  std::size_t out_count = 0;   // bytes waiting in the output buffer

  // Puts n bytes into the output buffer, writing it out whenever it is full.
  bool WriteBytes(const std::uint8_t* data, std::size_t n) {
    std::uint8_t* out = tables.Output();
    if (n < kOutputSize - out_count) {
      std::memcpy(out + out_count, data, n);
      out_count += n;
      return true;
    }
    while (n > 0) {
      std::size_t piece = n < kOutputSize - out_count ? n : kOutputSize - out_count;
      std::memcpy(out + out_count, data, piece);
      out_count += piece;
      data += piece;
      n -= piece;
      if (out_count == kOutputSize) {
        out_count = 0;
        if (!io.WriteOutput(out, kOutputSize)) return false;
      }
    }
    return true;
  }

  bool PutByte(std::uint8_t byte) {
    if (out_count + 1 < kOutputSize) {
      tables.Output()[out_count++] = byte;
      return true;
    }
    return WriteBytes(&byte, 1);
  }

  // WriteBytes for the string on the decode stack from sp on. Where 16
  // bytes more fit in the output buffer, it goes 8 bytes at a time, at
  // least 16: groups may read on past the stack's end into the output
  // buffer, which follows it in the window, and write past the string into
  // the unused rest of the buffer; the string's own bytes lie on the stack,
  // which nothing writes meanwhile.
  bool WriteStack(std::size_t sp) {
    const std::uint8_t* data = tables.Stack() + sp;
    const std::size_t n = kStackSize - sp;
    std::uint8_t* out = tables.Output() + out_count;
    if (n + 16 > kOutputSize - out_count) return WriteBytes(data, n);
    // A short string near the start of the buffer lies less than 8 bytes
    // before its destination: each group is loaded whole before it is
    // stored, so the groups read what was there, never overlapping copies.
    // The bytes a later group reads back from the buffer lie past the
    // string: only its bytes, on the stack, are kept.
    for (std::size_t i = 0; i < n || i < 16; i += 8) Copy8(out + i, data + i);
    out_count += n;
    return true;
  }
  static void Copy8(std::uint8_t* to, const std::uint8_t* from) {
    std::uint64_t group;
    std::memcpy(&group, from, 8);
    std::memcpy(to, &group, 8);
  }

  // Takes the head of the free list, if any, for the previous code followed
  // by `first`.
  void AddCode(unsigned prefix, std::uint8_t first) {
    if (head > kLastCode) return;
    unsigned added = head;
    if (added > high_water) high_water = added;
    head = tables.NextFree(added);
    tables.SetPrefix(added, static_cast<std::uint16_t>(prefix));
    tables.Suffix(added) = first;
  }

  // Frees every leaf of the tree of codes in use: each code in use that is
  // no prefix of a code in use, wherever the two lie relative to the head
  // (after an earlier clear, codes in use can lie above it); the old link
  // of a free code makes nothing a prefix. The mark (bit 15) goes on the
  // codes that are a prefix and comes off again as the second pass keeps
  // them; a marked entry (at most 0x8000 + 8191) stays apart from a free
  // link (at least 0x10000 - 8193). Then all free codes, old and new, are
  // linked in ascending order, the lowest to be reused first; when nothing
  // was freed, that is the list as it was.
  void PartialClear() {
    // Local copies: the table stores could alias the members otherwise.
    const ShrinkTables t = tables;
    const unsigned top = high_water;
    // A free link, masked, is above 0x5FFF: no code.
    for (unsigned c = kFirstCode; c <= top; ++c) {
      unsigned p = t.Prefix(c) & ~kMark & 0xFFFFu;
      if (p - kFirstCode < kCodeCount) t.SetPrefix(p, t.Prefix(p) | kMark);
    }
    // Codes above the high water mark are free and linked in order already.
    // Without branches, as kept and freed codes alternate at random: each
    // code stores its own entry (unmarked when kept), and the link slot,
    // the entry of the last free code so far (at first a stand-in for the
    // head), gets either its old value again or the link to this code.
    std::uint8_t head_slot[2] = {};
    std::uint8_t* link_slot = head_slot;
    std::uint16_t link_value = 0;  // what the link slot holds now
    for (unsigned c = kFirstCode; c <= top; ++c) {
      const std::uint16_t entry = t.Prefix(c);
      const bool keep = (entry ^ kMark) <= kLastCode;  // marked: a code in use that is a prefix
      const std::uint16_t link = keep ? link_value : static_cast<std::uint16_t>(0x10000u - c);
      std::memcpy(link_slot, &link, 2);
      t.SetPrefix(c, keep ? static_cast<std::uint16_t>(entry & ~kMark & 0xFFFFu) : entry);
      link_value = keep ? link_value : entry;
      link_slot = keep ? link_slot : t.PrefixSlot(c);
    }
    const std::uint16_t end = static_cast<std::uint16_t>(0x10000u - (top + 1));
    std::memcpy(link_slot, &end, 2);
    std::uint16_t first;
    std::memcpy(&first, head_slot, 2);
    head = 0x10000u - first;
  }
};

}  // namespace

ArchiveResult Unshrink(MemberIo& io) {
  if (io.compressed_size == kUnknownSize) return kUnsupportedMethod;
  io.ResetInput();
  io.window_size = kWindowSize;
  std::memset(io.window, 0, kWindowSize);
  ShrinkState s{io, ShrinkTables(io.window)};
  for (unsigned c = kFirstCode; c <= kLastCode; ++c) s.tables.LinkFree(c, c + 1);

  // Less than one code: nothing to decode.
  std::int64_t bits_left = io.compressed_size * 8 - kMinCodeSize;
  if (bits_left < 0) return io.FlushWindow(0) ? kOk : kCannotWrite;

  // The first code is a literal byte.
  CodeReader r(io);
  unsigned code_size = kMinCodeSize;
  unsigned prev = r.Get(code_size);
  if (io.end_of_input) return kCannotRead;
  if (prev >= kControlCode) return kMalformed;
  std::uint8_t prev_first = static_cast<std::uint8_t>(prev);
  if (!s.PutByte(prev_first)) return kCannotWrite;

  const ShrinkTables t = s.tables;
  std::uint8_t* const stack = t.Stack();
  while (bits_left >= code_size) {
    unsigned code = r.Get(code_size);
    bits_left -= code_size;
    if (io.end_of_input) return kCannotRead;  // the archive ends inside the data
    if (code == kControlCode) {
      unsigned what = r.Get(code_size);
      bits_left -= code_size;
      if (io.end_of_input) return kCannotRead;
      if (what == kIncreaseCodeSize) {
        if (++code_size > kMaxCodeSize) return kMalformed;
      } else if (what == kPartialClear) {
        s.PartialClear();
      } else {
        return kMalformed;
      }
      continue;
    }

    if (code < kControlCode) {  // a literal byte
      std::uint8_t byte = static_cast<std::uint8_t>(code);
      if (!s.PutByte(byte)) return kCannotWrite;
      s.AddCode(prev, byte);
      prev = code;
      prev_first = byte;
      continue;
    }
    // Unwind the string backwards onto the stack, one place always left for
    // the first byte. A free code is the string of the previous code
    // followed by that string's first byte.
    std::size_t sp = kStackSize;
    unsigned c = code;
    if (t.IsFree(c)) {
      stack[--sp] = prev_first;
      c = prev;
    }
    while (c - kFirstCode < kCodeCount) {
      if (sp == 1) return kMalformed;  // longer than the stack: a loop
      stack[--sp] = t.Suffix(c);
      c = t.Prefix(c);
    }
    if (c > kLastCode) return kMalformed;  // a free code's link: the chain was never built
    const std::uint8_t first = static_cast<std::uint8_t>(c);
    stack[--sp] = first;
    if (!s.WriteStack(sp)) return kCannotWrite;

    s.AddCode(prev, first);
    prev = code;
    prev_first = first;
  }

  r.Store();
  // The last flush is made (and reported) even when it holds nothing.
  if (!io.WriteOutput(s.tables.Output(), s.out_count)) return kCannotWrite;
  return kOk;
}

}  // namespace qv::archive
