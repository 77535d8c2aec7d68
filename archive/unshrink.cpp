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
// Beside them (about 155 KiB on the heap) every code's string is kept in
// pieces of 8 bytes, so that a string is copied 8 bytes at a time instead
// of unwound one dependent table lookup per byte, and the output collects
// in a buffer that still leaves in writes of 767 bytes.
#include <cstring>
#include <memory>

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
constexpr std::uint16_t kFreeBit = 0x8000;  // set in the entry of every free code
constexpr std::uint16_t kFreeEntry = 0xFFFF;

constexpr std::size_t kPrefixOffset = 0;
constexpr std::size_t kSuffixOffset = kPrefixOffset + 2 * kCodeCount;
constexpr std::size_t kStackOffset = kSuffixOffset + kCodeCount;
constexpr std::size_t kStackSize = 8193;
static_assert(kStackOffset + kStackSize <= kWindowSize, "the shrink tables fit the window");
// The output leaves in writes of this many bytes, and once at the end.
constexpr std::size_t kOutputBlock = 767;

class ShrinkTables {
 public:
  explicit ShrinkTables(std::uint8_t* window) : window_(window) {}

  // The raw 16-bit prefix entry of a code 257-8192.
  std::uint16_t Prefix(unsigned code) const {
    std::uint16_t v;
    std::memcpy(&v, window_ + kPrefixOffset + 2 * (code - kFirstCode), 2);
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

// The strings of the codes, kept as they are added. A string of length L is
// held in pieces of 8 bytes: the code's own piece holds its last
// ((L - 1) mod 8) + 1 bytes, and `before` names the code whose string comes
// before that piece (its length a multiple of 8), and so on back. Adding
// `prev` + byte extends prev's piece or starts a new one after prev.
//
// A kept string is the string the tables give as long as its code is in
// use: a partial clear frees only leaves, so every code on the chain of a
// code in use stays in use and unchanged. A code added after a previous
// code that was free (a partial clear freed it in between) has a chain
// through a free code, which the tables alone decide: such codes, and any
// code added after one of them, are not kept (length 0) and go the way of
// the tables.
constexpr unsigned kBitmapWords = kLastCode / 64 + 1;
struct alignas(16) KeptString {
  std::uint8_t piece[8];
  std::uint16_t length;  // 0: not kept, or a free code
  std::uint16_t before;
  std::uint8_t first;  // the string's first byte
};
struct StringCache {
  static constexpr std::size_t kPiece = 8;
  KeptString code[kLastCode + 1];           // one cache line holds what a string of up to 8 bytes needs
  std::uint16_t children[kLastCode + 1];    // codes in use whose prefix this code is
  std::uint64_t free_bits[kBitmapWords];    // set for the free codes
  std::uint64_t parent_bits[kBitmapWords];  // set for the codes with children
  // Output collects here: up to 766 bytes waiting, a string of up to a full
  // stack, and the 7 bytes a last piece's 8-byte store runs past it.
  std::uint8_t out[kOutputBlock - 1 + kStackSize + kPiece - 1];
};
static_assert(sizeof(StringCache) <= 256 * 1024);

inline void Copy8(std::uint8_t* to, const std::uint8_t* from) {
  std::uint64_t group;
  std::memcpy(&group, from, 8);
  std::memcpy(to, &group, 8);
}

struct ShrinkState {
  MemberIo& io;
  ShrinkTables tables;
  StringCache& cache;
  unsigned head = kFirstCode;  // the lowest free code, the next to be taken; above 8192 when there is none
  std::size_t out_count = 0;   // bytes waiting in the output buffer

  // Whether `code`'s string can be copied from the cache: a byte, or a kept
  // code in use (a free code's length is 0).
  bool Kept(unsigned code) const { return cache.code[code].length != 0; }

  // Writes the kept string of `code`, `n` bytes, at `o`, last piece first;
  // the last piece's store runs up to 7 bytes past the string.
  void CopyKept(std::uint8_t* o, unsigned code, std::size_t n) const {
    std::size_t pos = n - (((n - 1) & 7) + 1);
    Copy8(o + pos, cache.code[code].piece);
    for (unsigned c = cache.code[code].before; pos > 0; c = cache.code[c].before) {
      pos -= 8;
      Copy8(o + pos, cache.code[c].piece);
    }
  }

  // The lowest free code at or above `code`; above 8192 when there is none.
  unsigned LowestFreeFrom(unsigned code) const {
    unsigned w = code / 64;
    std::uint64_t bits = cache.free_bits[w] & (~std::uint64_t{0} << (code % 64));
    while (bits == 0) bits = cache.free_bits[++w];  // the last word's top bits are always set
    return w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
  }

  // Writes out every full block of the output buffer and moves the rest to
  // its start.
  bool WriteFullBlocks() {
    std::size_t done = 0;
    for (; out_count - done >= kOutputBlock; done += kOutputBlock)
      if (!io.WriteOutput(cache.out + done, kOutputBlock)) return false;
    std::memmove(cache.out, cache.out + done, out_count - done);
    out_count -= done;
    return true;
  }

  // Takes the lowest free code, if any, for the previous code followed by
  // `first`. The free codes are taken lowest first: a list that a partial
  // clear links in ascending order and that is only ever taken from its
  // head is the set of free codes in ascending order, so the bitmap of free
  // codes is all it needs.
  void AddCode(unsigned prefix, std::uint8_t first) {
    if (head > kLastCode) return;
    unsigned added = head;
    const bool keep = Kept(prefix);  // before the tables change: `added` may be `prefix`
    cache.free_bits[added / 64] &= ~(std::uint64_t{1} << (added % 64));
    head = LowestFreeFrom(added);
    tables.SetPrefix(added, static_cast<std::uint16_t>(prefix));
    tables.Suffix(added) = first;
    ++cache.children[prefix];
    cache.parent_bits[prefix / 64] |= std::uint64_t{1} << (prefix % 64);
    if (!keep) {
      cache.code[added].length = 0;
      return;
    }
    const unsigned length = cache.code[prefix].length;
    const unsigned in_piece = length & 7;
    if (in_piece != 0) {
      Copy8(cache.code[added].piece, cache.code[prefix].piece);
      cache.code[added].piece[in_piece] = first;
      cache.code[added].before = cache.code[prefix].before;
    } else {
      cache.code[added].piece[0] = first;
      cache.code[added].before = static_cast<std::uint16_t>(prefix);
    }
    cache.code[added].length = static_cast<std::uint16_t>(length + 1);
    cache.code[added].first = cache.code[prefix].first;
  }

  // Frees every leaf of the tree of codes in use: each code in use that is
  // no prefix of a code in use; a free code makes nothing a prefix.
  // `children` counts, for every code, the codes in use that name it as
  // their prefix, and two bitmaps say which codes are free and which have
  // children, so that the leaves are found 64 codes at a time. The lowest
  // free code, old or new, is the next to be taken; when nothing was freed
  // that is the one it was.
  void PartialClear() {
    const ShrinkTables t = tables;  // a local copy: the table stores could alias the members otherwise
    std::uint64_t leaves[kBitmapWords];
    for (unsigned w = 0; w < kBitmapWords; ++w) leaves[w] = ~cache.free_bits[w] & ~cache.parent_bits[w];
    leaves[kFirstCode / 64] &= ~std::uint64_t{0} << (kFirstCode % 64);  // bytes and the control code
    // The leaves come off their prefixes' counts once all are found: a
    // prefix left without children is a leaf only at the next clear.
    for (unsigned w = kFirstCode / 64; w < kBitmapWords; ++w) {
      for (std::uint64_t bits = leaves[w]; bits != 0; bits &= bits - 1) {
        const unsigned c = w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
        const unsigned p = t.Prefix(c);
        if (--cache.children[p] == 0) cache.parent_bits[p / 64] &= ~(std::uint64_t{1} << (p % 64));
        cache.code[c].length = 0;
        t.SetFree(c);
      }
      cache.free_bits[w] |= leaves[w];
    }
    head = LowestFreeFrom(kFirstCode);
  }
};

}  // namespace

ArchiveResult Unshrink(MemberIo& io) {
  if (io.compressed_size == kUnknownSize) return kUnsupportedMethod;
  io.ResetInput();
  io.window_size = kWindowSize;
  std::memset(io.window, 0, kWindowSize);
  auto cache = std::make_unique<StringCache>();
  for (unsigned b = 0; b < kControlCode; ++b) {
    cache->code[b].piece[0] = static_cast<std::uint8_t>(b);
    cache->code[b].length = 1;
    cache->code[b].first = static_cast<std::uint8_t>(b);
  }
  ShrinkState s{io, ShrinkTables(io.window), *cache};
  // The bitmap's bits past 8192 stand for codes that stay free and are
  // never taken.
  for (unsigned c = kFirstCode; c < 64 * kBitmapWords; ++c) {
    if (c <= kLastCode) s.tables.SetFree(c);
    cache->free_bits[c / 64] |= std::uint64_t{1} << (c % 64);
  }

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
  cache->out[s.out_count++] = prev_first;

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

    std::uint8_t* const o = cache->out + s.out_count;
    std::size_t n;
    std::uint8_t first;
    if (code < kControlCode) {  // a literal byte
      first = static_cast<std::uint8_t>(code);
      o[0] = first;
      n = 1;
    } else if (s.Kept(code)) {
      n = cache->code[code].length;
      first = cache->code[code].first;
      s.CopyKept(o, code, n);
    } else if (s.Kept(prev) && t.IsFree(code)) {
      // A free code is the string of the previous code followed by that
      // string's first byte.
      n = cache->code[prev].length;
      first = cache->code[prev].first;
      s.CopyKept(o, prev, n);
      o[n] = first;
      ++n;
    } else {
      // By the tables: unwind the string backwards onto the stack, one place
      // always left for the first byte.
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
      stack[--sp] = static_cast<std::uint8_t>(c);
      n = kStackSize - sp;
      first = stack[sp];
      std::memcpy(o, stack + sp, n);
    }
    s.out_count += n;
    if (s.out_count >= kOutputBlock && !s.WriteFullBlocks()) return kCannotWrite;

    s.AddCode(prev, first);
    prev = code;
    prev_first = first;
  }

  r.Store();
  // The last write is made (and reported) even when it holds nothing.
  if (!io.WriteOutput(cache->out, s.out_count)) return kCannotWrite;
  return kOk;
}

}  // namespace qv::archive
