// Explode: imploded members (PKWARE's APPNOTE, method 6) into the
// 32768-byte OutputWindow.
//
// The stream starts with two or three Shannon-Fano trees, sent as code
// lengths and read byte-wise; then come literals and matches, bit by bit,
// until the member's uncompressed size has been produced. A fast loop runs
// while its margins hold, one symbol at a time runs elsewhere.
//
// A match may reach before the start of the output while the window has not
// been flushed yet: those bytes come from the part of the window not written
// so far, which is still zero, so they are zero bytes.
#include <cstring>

#include "archive/fast_bits.h"
#include "archive/huffman.h"
#include "archive/member_io.h"

namespace qv::archive {
namespace {

constexpr unsigned kLiteralWidth = 9;
constexpr unsigned kLengthWidth = 7;
constexpr unsigned kDistanceWidth = 7;
constexpr unsigned kLargeDistanceWidth = 8;  // compressed size above 200000 bytes
constexpr std::int64_t kLargeDistanceFrom = 200000;

constexpr std::uint16_t kFlagLargeDictionary = 2;  // 8K dictionary, 7 raw low distance bits
constexpr std::uint16_t kFlagLiteralTree = 4;      // three trees; matches of 3 and more

constexpr unsigned kTreeSymbols = 64;
constexpr unsigned kLiteralSymbols = 256;
// Length code 63 takes 8 more raw bits: 63 + 255 + the minimum of 3.
constexpr std::size_t kMaxMatch = 66 + 255;

struct ExplodeTables {
  DecodingTable literal;
  DecodingTable length;
  DecodingTable distance;
};

// Reads one tree description byte-wise: a byte with the number of
// description bytes minus 1, then per byte a code length minus 1 (low 4
// bits) and a repeat count minus 1 (high 4 bits). False unless the lengths
// come to exactly `symbols`.
bool ReadTreeLengths(MemberIo& io, unsigned symbols, std::uint8_t* lengths) {
  unsigned bytes = io.ReadByte() + 1u;
  unsigned n = 0;
  for (unsigned k = 0; k < bytes; ++k) {
    std::uint8_t b = io.ReadByte();
    unsigned repeat = (b >> 4) + 1u;
    if (repeat > symbols - n) return false;
    std::memset(lengths + n, (b & 0x0F) + 1, repeat);
    n += repeat;
  }
  return n == symbols;
}

bool ReadTree(MemberIo& io, unsigned symbols, unsigned simple_count, SymbolValues values, unsigned width,
              DecodingTable& table) {
  std::uint8_t lengths[kLiteralSymbols];
  return ReadTreeLengths(io, symbols, lengths) &&
         BuildDecodingTable({lengths, symbols}, simple_count, values, width, table) == CodeStatus::kComplete;
}

// The next code of an implode tree, with the input bits inverted (the
// trees' codes are the ones' complements of the canonical ones).
inline TableEntry Lookup(const DecodingTable& table, FastBits& b) {
  const TableEntry* t = table.entries.data();
  const std::uint64_t inverted = ~b.bits;
  const TableEntry e = ResolveEntry(t, t[inverted & ((std::uint64_t{1} << table.width) - 1)], inverted);
  b.Drop(EntryBits(e));
  return e;
}

struct ExplodeStream {
  const ExplodeTables& tables;
  bool literal_tree;
  unsigned low_bits;      // raw low distance bits: 6 or 7
  std::int64_t produced;  // bytes decoded so far
  std::int64_t size;      // the member's uncompressed size
};

// The margins of the fast loop: a step, after one refill, consumes a
// literal (a flag bit and a literal code or 8 raw bits) or a match (a flag
// bit, the raw low distance bits, a distance code, a length code and its 8
// extra bits), and writes at most kMaxMatch bytes with the fast window copy.
constexpr unsigned kLiteralStepBits = 1 + kMaxCodeLength;
constexpr unsigned kMatchStepBits = 1 + 7 + kMaxCodeLength + kMaxCodeLength + 8;
static_assert(kLiteralStepBits <= FastBits::kRefillBits && kMatchStepBits <= FastBits::kRefillBits,
              "a step fits one refill");
constexpr std::size_t kWindowLimit = kWindowSize - kMaxMatch - kCopyOverrun;
static_assert(kWindowLimit + kMaxMatch + kCopyOverrun <= kWindowSize, "a step's copy fits the window");

// The fast loop: runs while one refill's input bytes remain in the input
// buffer, the window has room for the longest match and the size is not
// reached, so that it needs no refill and no flush. Returns kOk, or
// kMalformed for a code outside a tree.
ArchiveResult FastLoop(MemberIo& io, ExplodeStream& s) {
  constexpr std::size_t kInputMargin = FastBits::InputMargin(1);
  FastBits b(io);
  std::uint8_t* const window = io.window;
  std::size_t w = io.window_pos;
  // The window position at which the size is reached.
  const std::int64_t stop = s.size - (s.produced - static_cast<std::int64_t>(w));
  const std::uint64_t low_mask = (std::uint64_t{1} << s.low_bits) - 1;
  ArchiveResult result = kOk;

  while (b.HasInput(kInputMargin) && w <= kWindowLimit && static_cast<std::int64_t>(w) < stop) {
    b.Refill();
    const bool literal = b.bits & 1u;
    b.Drop(1);
    if (literal) {
      if (s.literal_tree) {
        TableEntry e = Lookup(s.tables.literal, b);
        if (EntryKind(e) == kKindInvalid) {
          result = kMalformed;
          break;
        }
        window[w++] = static_cast<std::uint8_t>(EntryValue(e));
      } else {
        window[w++] = static_cast<std::uint8_t>(b.bits);
        b.Drop(8);
      }
      continue;
    }
    std::size_t dist = b.bits & low_mask;
    b.Drop(s.low_bits);
    TableEntry e = Lookup(s.tables.distance, b);
    if (EntryKind(e) == kKindInvalid) {
      result = kMalformed;
      break;
    }
    dist += EntryValue(e);
    e = Lookup(s.tables.length, b);
    unsigned kind = EntryKind(e);
    if (kind == kKindInvalid) {
      result = kMalformed;
      break;
    }
    std::size_t length = EntryValue(e) + (b.bits & ((1u << kind) - 1));
    b.Drop(kind);
    CopyWithinWindowFast(window, w, dist, length);
    w += length;
  }

  s.produced += static_cast<std::int64_t>(w - io.window_pos);
  b.Store(io);
  io.window_pos = w;
  return result;
}

// One literal or match, byte at a time.
ArchiveResult SlowStep(MemberIo& io, ExplodeStream& s) {
  if (io.GetBits(1) != 0) {
    std::uint8_t byte;
    if (s.literal_tree) {
      TableEntry e = DecodeSymbol(io, s.tables.literal, true);
      if (EntryKind(e) == kKindInvalid) return kMalformed;
      byte = static_cast<std::uint8_t>(EntryValue(e));
    } else {
      byte = static_cast<std::uint8_t>(io.GetBits(8));
    }
    if (!io.PutByte(byte)) return kCannotWrite;
    s.produced += 1;
    return kOk;
  }
  std::size_t dist = io.GetBits(s.low_bits);
  TableEntry e = DecodeSymbol(io, s.tables.distance, true);
  if (EntryKind(e) == kKindInvalid) return kMalformed;
  dist += EntryValue(e);
  e = DecodeSymbol(io, s.tables.length, true);
  if (EntryKind(e) == kKindInvalid) return kMalformed;
  std::size_t length = EntryValue(e) + io.GetBits(EntryKind(e));
  if (!io.CopyMatch(dist, length)) return kCannotWrite;
  s.produced += static_cast<std::int64_t>(length);
  return kOk;
}

}  // namespace

ArchiveResult Explode(MemberIo& io) {
  io.ResetInput();
  io.window_size = kWindowSize;
  io.window_pos = 0;

  const bool literal_tree = (io.flags & kFlagLiteralTree) != 0;
  const bool large_dictionary = (io.flags & kFlagLargeDictionary) != 0;
  const unsigned low_bits = large_dictionary ? 7 : 6;

  // Length codes 0-63 stand for the minimum match length and up; code 63
  // takes 8 extra raw bits. Distance codes give the high bits above the raw
  // low ones: 1 + 64·i (4K) or 1 + 128·i (8K).
  std::uint16_t length_base[kTreeSymbols];
  std::uint16_t distance_base[kTreeSymbols];
  std::uint8_t extra[kTreeSymbols] = {};
  extra[kTreeSymbols - 1] = 8;
  const unsigned min_match = literal_tree ? 3 : 2;
  for (unsigned i = 0; i < kTreeSymbols; ++i) {
    length_base[i] = static_cast<std::uint16_t>(min_match + i);
    distance_base[i] = static_cast<std::uint16_t>(1 + (i << low_bits));
  }

  ExplodeTables tables;
  if (literal_tree && !ReadTree(io, kLiteralSymbols, kLiteralSymbols, {}, kLiteralWidth, tables.literal))
    return kMalformed;
  if (!ReadTree(io, kTreeSymbols, 0, {length_base, extra, kTreeSymbols}, kLengthWidth, tables.length))
    return kMalformed;
  const unsigned distance_width = io.compressed_size > kLargeDistanceFrom ? kLargeDistanceWidth : kDistanceWidth;
  if (!ReadTree(io, kTreeSymbols, 0, {distance_base, extra, kTreeSymbols}, distance_width, tables.distance))
    return kMalformed;

  ExplodeStream s{tables, literal_tree, low_bits, 0, io.uncompressed_size};
  while (s.produced < s.size && !io.end_of_input) {
    ArchiveResult rc = FastLoop(io, s);
    if (rc != kOk) return rc;
    if (s.produced >= s.size) break;
    rc = SlowStep(io, s);
    if (rc != kOk) return rc;
  }
  if (!io.FlushWindow(io.window_pos)) return kCannotWrite;
  return io.end_of_input ? kCannotRead : kOk;
}

}  // namespace qv::archive
