// Unshrink: shrunk members (PKWARE's APPNOTE, method 1), LZW with codes of
// 9 to 13 bits, code-size increases and partial clears signalled by the
// control code 256.
//
// The code tables live inside the OutputWindow:
//
//   offset  size    contents
//   0       15872   prefix of codes 257-8192, 16 bits each: the prefix code,
//                   or 0xFFFF for a free code
//   15872   7936    suffix of codes 257-8192: the last byte of the string
//   23808   8193    decode stack: a string is unwound into it backwards
//
// Beside them, on the heap (144 KiB, and the output buffer: 9 KiB for the
// readers' writes of 767 bytes, 40 KiB for qvtool's of 32 KiB), every
// code's string is kept in pieces of 8 bytes, so that a string is copied 8
// bytes at a time instead of unwound one dependent table lookup per byte,
// with the list of the free codes; the output collects in a buffer that
// leaves in writes of MemberIo::shrink_output_block bytes.
#include <bit>
#include <cstring>
#include <memory>

#include "archive/fast_bits.h"
#include "archive/member_io.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

constexpr unsigned kFirstCode = 257;
constexpr unsigned kLastCode = 8192;
constexpr unsigned kCodeCount = kLastCode - kFirstCode + 1;  // 7936
constexpr unsigned kControlCode = 256;
constexpr unsigned kMinCodeSize = 9;
constexpr unsigned kMaxCodeSize = 13;
constexpr unsigned kIncreaseCodeSize = 1;
constexpr unsigned kPartialClear = 2;
constexpr std::uint16_t kFreeBit = 0x8000;  // set in the entry of every free code
constexpr std::uint16_t kFreeEntry = 0xFFFF;

constexpr std::size_t kPrefixOffset = 0;
constexpr std::size_t kSuffixOffset = kPrefixOffset + 2 * kCodeCount;
constexpr std::size_t kStackOffset = kSuffixOffset + kCodeCount;
constexpr std::size_t kStackSize = 8193;
static_assert(kStackOffset + kStackSize <= kWindowSize, "the shrink tables fit the window");

class ShrinkTables {
 public:
  explicit ShrinkTables(std::uint8_t* window) : window_(window) {}

  // The raw 16-bit prefix entry of a code 257-8192.
  std::uint16_t Prefix(unsigned code) const {
    std::uint16_t v;
    std::memcpy(&v, window_ + kPrefixOffset + 2 * (code - kFirstCode), 2);
    return v;
  }
  // The entries of `code` to `code` + 3, one in each 16 bits (in the
  // machine's order).
  std::uint64_t FourPrefixes(unsigned code) const {
    std::uint64_t v;
    std::memcpy(&v, window_ + kPrefixOffset + 2 * (code - kFirstCode), 8);
    return v;
  }
  void SetPrefix(unsigned code, std::uint16_t v) const {
    std::memcpy(window_ + kPrefixOffset + 2 * (code - kFirstCode), &v, 2);
  }
  // A free code's entry is kFreeEntry: bit 15 tells it, and it names no
  // code, so that a chain that reaches it ends there.
  bool IsFree(unsigned code) const { return (Prefix(code) & kFreeBit) != 0; }
  void SetFree(unsigned code) const { SetPrefix(code, kFreeEntry); }

  std::uint8_t& Suffix(unsigned code) const { return window_[kSuffixOffset + (code - kFirstCode)]; }
  std::uint8_t* Stack() const { return window_ + kStackOffset; }

 private:
  std::uint8_t* window_;
};

// Codes come through FastBits: while one refill's bytes remain in the input
// buffer one load tops it up to 56-63 bits (4 codes of 13), else bytes come
// one at a time through MemberIo, whose refill sets end-of-input. The slow
// way takes and gives the bit reader by value, so that the fast way keeps
// it in registers. Store puts the state back into MemberIo, where a data
// descriptor is read on.
static_assert(kMaxCodeSize <= FastBits::kRefillBits, "a code fits one refill");
constexpr std::size_t kCodeInputMargin = FastBits::InputMargin(1);

[[gnu::noinline]] FastBits FillByBytes(MemberIo& io, FastBits b, unsigned n) {
  while (b.count < n) {
    if (b.in >= b.end) {
      io.input_pos = static_cast<std::size_t>(b.in - io.InputData());
      io.Refill();
      b.in = io.InputData() + io.input_pos;
      b.end = io.InputData() + io.input_end;
    }
    b.bits |= std::uint64_t{*b.in++} << b.count;
    b.count += 8;
  }
  return b;
}

// Ensures `n` bits are held; false when that set end-of-input (the archive
// ends inside the data).
inline bool NeedCode(MemberIo& io, FastBits& b, unsigned n) {
  if (b.count >= n) return true;
  if (b.HasInput(kCodeInputMargin)) {
    b.Refill();
    return true;
  }
  b = FillByBytes(io, b, n);
  return !io.end_of_input;
}

inline unsigned TakeCode(FastBits& b, unsigned n) {
  const auto v = static_cast<unsigned>(b.bits & ((1u << n) - 1));
  b.Drop(n);
  return v;
}

// The strings of the codes, kept as they are added. A string of length L is
// held in pieces of 8 bytes: the code's own piece holds its last
// ((L - 1) mod 8) + 1 bytes (the first of them in the piece's lowest byte),
// and `before` names the code whose string comes before that piece (its
// length a multiple of 8), and so on back. Adding `prev` + byte extends
// prev's piece or starts a new one after prev.
//
// A kept string is the string the tables give as long as its code is in
// use: a partial clear frees only leaves, so every code on the chain of a
// code in use stays in use and unchanged. A code added after a previous
// code that was free (a partial clear freed it in between) has a chain
// through a free code, which the tables alone decide: such codes, and any
// code added after one of them, are not kept (length 0) and go the way of
// the tables.
struct alignas(16) KeptString {
  std::uint64_t piece;  // byte i of the piece is bits 8i to 8i + 7; the bytes past the string 0
  std::uint64_t meta;   // bits 0-15 the length (0: not kept, or a free code), 16-31 `before`, 32-39 the first byte

  static constexpr KeptString Byte(unsigned b) { return {b, std::uint64_t{b} << 32 | 1}; }
  unsigned length() const { return static_cast<unsigned>(meta & 0xFFFF); }
  unsigned before() const { return static_cast<unsigned>(meta >> 16 & 0xFFFF); }
  std::uint8_t first() const { return static_cast<std::uint8_t>(meta >> 32); }
};
constexpr std::size_t kPiece = 8;
struct StringCache {
  KeptString code[kLastCode + 1];  // one cache line holds what a string of up to 8 bytes needs
  // The free codes in ascending order, the next to be taken first, and
  // after them kNoFreeCode.
  std::uint16_t free_codes[kCodeCount + 1];
};
constexpr std::uint16_t kNoFreeCode = kLastCode + 1;
// With the output buffer of qvtool's writes (kWindowSize) the decoder's
// memory beside the window stays within 256 KiB.
static_assert(sizeof(StringCache) + kWindowSize - 1 + kStackSize + kPiece - 1 <= 256 * 1024);

// Writes a piece's 8 bytes at `to`.
inline void StorePiece(std::uint8_t* to, std::uint64_t piece) {
  if constexpr (std::endian::native == std::endian::big) piece = __builtin_bswap64(piece);
  std::memcpy(to, &piece, kPiece);
}

// Writes the kept string of `code`, `n` bytes, at `o`, last piece first;
// the last piece's store runs up to 7 bytes past the string.
inline void CopyKept(const StringCache& cache, std::uint8_t* o, unsigned code, std::size_t n) {
  std::size_t pos = n - (((n - 1) & 7) + 1);
  StorePiece(o + pos, cache.code[code].piece);
  for (unsigned c = cache.code[code].before(); pos > 0; c = cache.code[c].before()) {
    pos -= kPiece;
    StorePiece(o + pos, cache.code[c].piece);
  }
}

// Bit i set where byte i of the 8 at `marks` (each 0 or 1) is 1: the
// multiplier moves byte i's bit to bit 56 + i without carries.
inline unsigned EightMarks(const std::uint8_t* marks) {
  const std::uint64_t bytes = LoadLittle64(marks);
  return static_cast<unsigned>((bytes * 0x0102040810204080u) >> 56);
}

// Frees every leaf of the tree of codes in use: each code in use that is
// no prefix of a code in use; a free code makes nothing a prefix. Then
// lists the free codes, old and new, in ascending order and returns the
// list: when nothing was freed its head is the code it was.
//
// The codes that are prefixes are marked afresh from the table, a byte
// each (plain stores, where bits would chain every update through the few
// words of the byte codes); the free ones are those still listed from
// `next_free` on. Both are then looked at 64 codes at a time.
const std::uint16_t* PartialClear(const ShrinkTables t, StringCache& cache, const std::uint16_t* next_free) {
  constexpr unsigned kWords = kLastCode / 64 + 1;
  // A free code's entry marks a place past the codes.
  constexpr unsigned kMarkMask = 0x3FFF;
  static_assert(64 * kWords <= (kFreeEntry & kMarkMask));
  alignas(64) std::uint8_t is_prefix[kMarkMask + 1] = {};
  static_assert(kCodeCount % 4 == 0);
  for (unsigned c = kFirstCode; c <= kLastCode; c += 4) {
    const std::uint64_t four = t.FourPrefixes(c);
    for (unsigned i = 0; i < 4; ++i) is_prefix[four >> (16 * i) & kMarkMask] = 1;
  }
  std::uint64_t free_bits[kWords] = {};
  for (; *next_free != kNoFreeCode; ++next_free) free_bits[*next_free / 64] |= std::uint64_t{1} << (*next_free % 64);
  std::uint16_t* listed = cache.free_codes;
  for (unsigned w = kFirstCode / 64; w < kWords; ++w) {
    std::uint64_t prefixes = 0;
    for (unsigned i = 0; i < 64; i += 8) prefixes |= std::uint64_t{EightMarks(is_prefix + 64 * w + i)} << i;
    std::uint64_t codes = ~std::uint64_t{0};  // the word's codes from 257 to 8192
    if (w == kFirstCode / 64) codes <<= kFirstCode % 64;
    if (w == kLastCode / 64) codes &= (std::uint64_t{2} << (kLastCode % 64)) - 1;
    const std::uint64_t leaves = codes & ~free_bits[w] & ~prefixes;
    // Where no code of the word was free before, the leaves are the list.
    const bool list_leaves = free_bits[w] == 0;
    for (std::uint64_t l = leaves; l != 0; l &= l - 1) {
      const unsigned c = w * 64 + static_cast<unsigned>(std::countr_zero(l));
      cache.code[c].meta = 0;
      t.SetFree(c);
      if (list_leaves) *listed++ = static_cast<std::uint16_t>(c);
    }
    if (!list_leaves) {
      for (std::uint64_t free = free_bits[w] | leaves; free != 0; free &= free - 1)
        *listed++ = static_cast<std::uint16_t>(w * 64 + static_cast<unsigned>(std::countr_zero(free)));
    }
  }
  *listed = kNoFreeCode;
  return cache.free_codes;
}

// The string of a code that is not kept, by the tables: a free code is the
// string of the previous code followed by that string's first byte (copied
// from the cache when the previous code is kept); otherwise the string is
// unwound backwards onto the stack, one place always left for the first
// byte. Writes it at `o` and returns its length, or 0 for malformed data (a
// chain through a free code's link, or longer than the stack: a loop).
std::size_t WriteUnkept(const ShrinkTables t, const StringCache& cache, std::uint8_t* o, unsigned code, unsigned prev,
                        std::uint8_t prev_first, std::uint8_t& first) {
  if (cache.code[prev].length() != 0 && t.IsFree(code)) {
    const std::size_t n = cache.code[prev].length();
    first = cache.code[prev].first();
    CopyKept(cache, o, prev, n);
    o[n] = first;
    return n + 1;
  }
  std::uint8_t* const stack = t.Stack();
  std::size_t sp = kStackSize;
  unsigned c = code;
  if (t.IsFree(c)) {
    stack[--sp] = prev_first;
    c = prev;
  }
  while (c - kFirstCode < kCodeCount) {
    if (sp == 1) return 0;
    stack[--sp] = t.Suffix(c);
    c = t.Prefix(c);
  }
  if (c > kLastCode) return 0;
  stack[--sp] = static_cast<std::uint8_t>(c);
  first = stack[sp];
  const std::size_t n = kStackSize - sp;
  std::memcpy(o, stack + sp, n);
  return n;
}

// The output buffer: whole blocks leave as they fill, the rest moves to the
// start. It holds up to block - 1 bytes waiting, a string of up to a full
// stack, and the 7 bytes a last piece's 8-byte store runs past it.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t block)
      : block_(block), bytes_(new std::uint8_t[block - 1 + kStackSize + kPiece - 1]) {}  // left uninitialised

  std::uint8_t* begin() const { return bytes_.get(); }
  std::uint8_t* full() const { return bytes_.get() + block_; }

  // Writes out every full block up to `end` and returns where the bytes
  // after them now end; nullptr when a write fails.
  std::uint8_t* WriteFullBlocks(MemberIo& io, std::uint8_t* end) const {
    std::uint8_t* from = begin();
    for (; end - from >= static_cast<std::ptrdiff_t>(block_); from += block_)
      if (!io.WriteOutput(from, block_)) return nullptr;
    const auto rest = static_cast<std::size_t>(end - from);
    std::memmove(begin(), from, rest);
    return begin() + rest;
  }

 private:
  std::size_t block_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// The state of the decoding loop.
struct Decoder {
  FastBits b;
  std::int64_t bits_left;  // compressed bits not yet read
  unsigned code_size;
  unsigned prev;                   // the previous code
  std::uint8_t prev_first;         // its string's first byte
  const std::uint16_t* next_free;  // in StringCache::free_codes
  std::uint8_t* o;                 // where the next string goes in the output buffer
};

// The next free code, if any, becomes `prev` (whose entry is `from`)
// followed by `first`; returns where the free codes now go on. The free
// codes are taken lowest first: a list that a partial clear links in
// ascending order and that is only ever taken from its head is the set of
// free codes in ascending order.
inline const std::uint16_t* AddCode(const ShrinkTables t, StringCache& cache, const std::uint16_t* next_free,
                                    unsigned prev, const KeptString from, std::uint8_t first) {
  const unsigned added = *next_free;
  if (added == kNoFreeCode) return next_free;
  t.SetPrefix(added, static_cast<std::uint16_t>(prev));
  t.Suffix(added) = first;
  KeptString& to = cache.code[added];
  const unsigned length = from.length();
  if (length == 0) {
    to.meta = 0;
  } else if (const unsigned in_piece = length % kPiece; in_piece != 0) {
    to.piece = from.piece | std::uint64_t{first} << (8 * in_piece);
    to.meta = from.meta + 1;
  } else {
    constexpr std::uint64_t kFirstByte = std::uint64_t{0xFF} << 32;
    to.piece = first;
    to.meta = (from.meta & kFirstByte) | std::uint64_t{prev} << 16 | (length + 1);
  }
  return next_free + 1;
}

// The common codes, with no call that would push the loop's state out of
// registers: a byte or a kept code of up to 8 bytes (one store), while
// whole refills of the bit buffer remain in the input buffer. Stops before
// any other code and once the output buffer holds a full block. The
// previous code's entry stays in registers: a code taken here is kept, so
// in use, and never the one added after it.
[[gnu::noinline]] void DecodeShortCodes(Decoder& state, const ShrinkTables t, StringCache& cache,
                                        const std::uint8_t* full) {
  FastBits b = state.b;
  std::int64_t bits_left = state.bits_left;
  const unsigned code_size = state.code_size;
  const unsigned mask = (1u << code_size) - 1;
  unsigned prev = state.prev;
  KeptString from = cache.code[prev];
  const std::uint16_t* next_free = state.next_free;
  std::uint8_t* o = state.o;
  const std::uint8_t* const refill_end = b.end - kCodeInputMargin;
  while (bits_left >= code_size) {
    if (b.count < code_size) {
      if (b.in > refill_end) break;
      b.Refill();
    }
    const unsigned code = static_cast<unsigned>(b.bits) & mask;
    const KeptString entry = cache.code[code];
    if (code == kControlCode || entry.length() - 1u >= kPiece) break;
    b.Drop(code_size);
    bits_left -= code_size;
    StorePiece(o, entry.piece);
    o += entry.length();
    next_free = AddCode(t, cache, next_free, prev, from, entry.first());
    prev = code;
    from = entry;
    if (o >= full) break;
  }
  if (o != state.o) state.prev_first = from.first();
  state.b = b;
  state.bits_left = bits_left;
  state.prev = prev;
  state.next_free = next_free;
  state.o = o;
}
}  // namespace

ArchiveResult Unshrink(MemberIo& io) {
  if (io.compressed_size == kUnknownSize) return kUnsupportedMethod;
  io.ResetInput();
  io.window_size = kWindowSize;
  std::memset(io.window, 0, kWindowSize);
  const ShrinkTables t(io.window);
  auto cache_memory = std::make_unique<StringCache>();
  StringCache& cache = *cache_memory;
  for (unsigned b = 0; b < kControlCode; ++b) cache.code[b] = KeptString::Byte(b);
  for (unsigned c = kFirstCode; c <= kLastCode; ++c) {
    t.SetFree(c);
    cache.free_codes[c - kFirstCode] = static_cast<std::uint16_t>(c);
  }
  cache.free_codes[kCodeCount] = kNoFreeCode;

  // Less than one code: nothing to decode.
  const std::int64_t bits_left = io.compressed_size * 8 - kMinCodeSize;
  if (bits_left < 0) return io.FlushWindow(0) ? kOk : kCannotWrite;

  const OutputBuffer out(io.shrink_output_block);
  std::uint8_t* const full = out.full();

  // The first code is a literal byte.
  Decoder d{FastBits(io), bits_left, kMinCodeSize, 0, 0, cache.free_codes, out.begin()};
  if (!NeedCode(io, d.b, d.code_size)) return kCannotRead;
  d.prev = TakeCode(d.b, d.code_size);
  if (d.prev >= kControlCode) return kMalformed;
  d.prev_first = static_cast<std::uint8_t>(d.prev);
  *d.o++ = d.prev_first;

  for (;;) {
    DecodeShortCodes(d, t, cache, full);
    if (d.o >= full) {
      d.o = out.WriteFullBlocks(io, d.o);
      if (d.o == nullptr) return kCannotWrite;
      continue;
    }
    if (d.bits_left < d.code_size) break;

    // One code of any kind, its bits byte by byte where need be.
    if (!NeedCode(io, d.b, d.code_size)) return kCannotRead;  // the archive ends inside the data
    const unsigned code = TakeCode(d.b, d.code_size);
    d.bits_left -= d.code_size;
    if (code == kControlCode) {
      if (!NeedCode(io, d.b, d.code_size)) return kCannotRead;
      const unsigned what = TakeCode(d.b, d.code_size);
      d.bits_left -= d.code_size;
      if (what == kIncreaseCodeSize) {
        if (++d.code_size > kMaxCodeSize) return kMalformed;
      } else if (what == kPartialClear) {
        d.next_free = PartialClear(t, cache, d.next_free);
      } else {
        return kMalformed;
      }
      continue;
    }
    std::size_t n = cache.code[code].length();
    std::uint8_t first = cache.code[code].first();
    if (n != 0) {
      CopyKept(cache, d.o, code, n);
    } else {
      n = WriteUnkept(t, cache, d.o, code, d.prev, d.prev_first, first);
      if (n == 0) return kMalformed;
    }
    d.o += n;
    if (d.o >= full) {
      d.o = out.WriteFullBlocks(io, d.o);
      if (d.o == nullptr) return kCannotWrite;
    }
    d.next_free = AddCode(t, cache, d.next_free, d.prev, cache.code[d.prev], first);
    d.prev = code;
    d.prev_first = first;
  }

  d.b.Store(io);
  // The last write is made (and reported) even when it holds nothing.
  if (!io.WriteOutput(out.begin(), static_cast<std::size_t>(d.o - out.begin()))) return kCannotWrite;
  return kOk;
}

}  // namespace qv::archive
