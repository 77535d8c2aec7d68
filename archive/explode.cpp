// Explode: imploded members (PKWARE's APPNOTE, method 6) into the
// 32768-byte OutputWindow.
//
// The stream starts with two or three Shannon-Fano trees, sent as code
// lengths and read byte-wise; then come literals and matches, bit by bit,
// until the member's uncompressed size has been produced. A fast loop runs
// while its margins hold, through tables of its own built once per member;
// one symbol at a time runs elsewhere, through the canonical tables.
//
// A match may reach before the start of the output while the window has not
// been flushed yet: those bytes come from the part of the window not written
// so far, which is still zero, so they are zero bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/fast_bits.h"
#include "archive/huffman.h"
#include "archive/member_io.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

constexpr unsigned kLiteralWidth = 9;
constexpr unsigned kLengthWidth = 7;
constexpr unsigned kDistanceWidth = 7;
constexpr unsigned kLargeDistanceWidth = 8;  // compressed size above 200000 bytes
constexpr std::int64_t kLargeDistanceFrom = 200000;

constexpr std::uint16_t kFlagLargeDictionary = 2;  // 8K dictionary, 7 raw low distance bits
constexpr std::uint16_t kFlagLiteralTree = 4;      // three trees; matches of 3 and more

constexpr unsigned kTreeSymbols = 64;
constexpr unsigned kLengthExtraBits = 8;  // after length code 63
constexpr unsigned kLiteralSymbols = 256;
// Length code 63 takes 8 more raw bits: 63 + 255 + the minimum of 3.
constexpr std::size_t kMaxMatch = 66 + 255;

// The fast loop's own tables: one level indexed by the input bits as they
// come (the inversion is built in), each entry all that one step needs. A
// length entry gives the length and its extra bits, a distance entry the
// distance less its raw low bits; `bits` counts the flag bit and the raw
// low distance bits in front of the code too. Codes longer than the
// table's width (0 bits in their entries) are resolved in the canonical
// tables, which the byte-at-a-time path uses. (The literals' table, below,
// has entries of its own.)
struct FastStep {
  std::uint16_t value;
  std::uint8_t bits;   // input bits up to the end of the code; 0: a longer code
  std::uint8_t extra;  // the raw bits after the code as a mask: 0, or 0xFF (length code 63's 8 bits)
};
constexpr unsigned ExtraBits(FastStep step) { return step.extra & 8u; }

// Widths: almost every code of a tree fits, and the three tables together
// (16 + 4 + 4 KiB) stay within a first-level data cache of 32 KiB.
constexpr unsigned kFastLiteralWidth = 12;
constexpr unsigned kFastLengthWidth = 10;
constexpr unsigned kFastDistanceWidth = 10;

using FastTable = std::vector<FastStep>;

// The literal tree's fast table, indexed by the bits after a literal's
// flag bit: one literal, or two where the next flag bit and literal code
// fit the width too. `bits` counts the first flag bit; 0 literals: a code
// longer than the width.
struct LiteralStep {
  std::uint8_t first;
  std::uint8_t second;
  std::uint8_t bits;
  std::uint8_t literals;
};
using LiteralTable = std::vector<LiteralStep>;

// The match table, indexed by the bits after a match's flag bit and raw
// low distance bits: where the distance code and the length code after it
// both fit the width, the whole match in one entry, packed so that the
// bits to drop come out with one mask. 0: a code longer than the width.
//   bits 0-5   input bits of the match, its flag bit to the length's extra bits
//   bits 6-10  where the length's extra bits start
//   bit  11    the length has 8 extra bits
//   bits 12-18 the length less its extra bits
//   bits 19-31 the distance less its raw low bits
constexpr unsigned kFastMatchWidth = 12;
using MatchTable = std::vector<std::uint32_t>;
constexpr unsigned MatchBits(std::uint32_t m) { return m & 63u; }
constexpr unsigned MatchExtraAt(std::uint32_t m) { return (m >> 6) & 31u; }
constexpr std::uint64_t MatchExtraMask(std::uint32_t m) { return (m >> 11 & 1u) * 0xFFu; }
constexpr std::size_t MatchLength(std::uint32_t m) { return (m >> 12) & 127u; }
constexpr std::size_t MatchDistance(std::uint32_t m) { return m >> 19; }

struct ExplodeTables {
  DecodingTable literal;
  DecodingTable length;
  DecodingTable distance;
  LiteralTable fast_literal;
  FastTable fast_length;
  FastTable fast_distance;
  MatchTable fast_match;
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

// The step for the code at the bottom of `code_bits`, `prefix` bits into
// the step, from its tree's canonical table.
inline FastStep StepFor(const DecodingTable& table, unsigned prefix, std::uint64_t code_bits) {
  const TableEntry* t = table.entries.data();
  const std::uint64_t inverted = ~code_bits;
  const TableEntry e = ResolveEntry(t, t[inverted & ((std::uint64_t{1} << table.width) - 1)], inverted);
  const unsigned kind = EntryKind(e);
  return {static_cast<std::uint16_t>(EntryValue(e)), static_cast<std::uint8_t>(prefix + EntryBits(e)),
          static_cast<std::uint8_t>(kind == kLengthExtraBits ? 0xFF : 0)};
}

// Lays out the fast table of `table` for codes `prefix` bits into a step:
// every code of up to `width` bits at each index that starts with it;
// longer codes and bits that start no code (the canonical entry of no
// bits) are left to the canonical table.
void BuildFastTable(const DecodingTable& table, unsigned prefix, unsigned width, FastTable& fast) {
  fast.resize(std::size_t{1} << width);
  for (std::size_t i = 0; i < fast.size(); ++i) {
    FastStep step = StepFor(table, prefix, i);
    if (step.bits == prefix || step.bits - prefix > width) step = {0, 0, 0};
    fast[i] = step;
  }
}

// Lays out the literal tree's fast table: at each index, the literal
// whose code it starts with, and the one after it where the index holds
// its flag bit and code as well.
void BuildLiteralTable(const DecodingTable& table, LiteralTable& fast) {
  fast.resize(std::size_t{1} << kFastLiteralWidth);
  for (std::size_t i = 0; i < fast.size(); ++i) {
    const FastStep first = StepFor(table, 1, i);
    LiteralStep step{0, 0, 0, 0};
    if (first.bits != 1 && first.bits - 1u <= kFastLiteralWidth) {
      step = {static_cast<std::uint8_t>(first.value), 0, first.bits, 1};
      const unsigned flag = first.bits - 1u;  // the next flag bit's place in the index
      if (flag < kFastLiteralWidth && ((i >> flag) & 1u)) {
        const FastStep second = StepFor(table, first.bits + 1u, i >> (flag + 1));
        if (second.bits != first.bits + 1u && second.bits - 1u <= kFastLiteralWidth)
          step = {step.first, static_cast<std::uint8_t>(second.value), second.bits, 2};
      }
    }
    fast[i] = step;
  }
}

// Lays out the match table for matches with `low_bits` raw low distance
// bits, from the fast tables of the two trees.
void BuildMatchTable(const ExplodeTables& tables, unsigned low_bits, MatchTable& fast) {
  static_assert(1 + 7 + kFastMatchWidth + kLengthExtraBits < 64 && 1 + 7 + kFastMatchWidth < 32, "bit counts fit");
  static_assert(66 < 128 && 1 + (63 << 7) < (1 << 13), "length and distance fit");
  fast.resize(std::size_t{1} << kFastMatchWidth);
  const unsigned prefix = 1 + low_bits;
  for (std::size_t i = 0; i < fast.size(); ++i) {
    const FastStep d = StepFor(tables.distance, prefix, i);
    std::uint32_t entry = 0;
    if (d.bits != prefix && d.bits - prefix <= kFastMatchWidth) {
      const FastStep l = StepFor(tables.length, d.bits, i >> (d.bits - prefix));
      if (l.bits != d.bits && l.bits - prefix <= kFastMatchWidth)
        entry = (l.bits + ExtraBits(l)) | (std::uint32_t{l.bits} << 6) | (std::uint32_t{l.extra != 0} << 11) |
                (std::uint32_t{l.value} << 12) | (std::uint32_t{d.value} << 19);
    }
    fast[i] = entry;
  }
}

// A fast table as the fast loop holds it, in a local that the window's
// byte stores cannot alias, for codes kPrefix bits into a step.
template <unsigned kPrefix, unsigned kWidth>
struct FastCode {
  const FastStep* steps;
  const DecodingTable& canonical;

  // The step for the code kPrefix bits into `bits`; a longer code is
  // looked up in the canonical table. False for a code outside its tree.
  bool Lookup(std::uint64_t bits, FastStep& step) const {
    step = Peek(bits);
    return Resolve(bits, step);
  }
  // Lookup in two halves: the fast table's entry, and the canonical
  // table's in its place for a longer code.
  FastStep Peek(std::uint64_t bits) const { return steps[(bits >> kPrefix) & ((std::uint64_t{1} << kWidth) - 1)]; }
  bool Resolve(std::uint64_t bits, FastStep& step) const {
    if (step.bits != 0) [[likely]]
      return true;
    step = StepFor(canonical, kPrefix, bits >> kPrefix);
    return step.bits != kPrefix;
  }
};

struct ExplodeStream {
  const ExplodeTables& tables;
  bool literal_tree;
  unsigned low_bits;      // raw low distance bits: 6 or 7
  std::int64_t produced;  // bytes decoded so far
  std::int64_t size;      // the member's uncompressed size
};

// The margins of the fast loop. A step is either a match (a flag bit, the
// raw low distance bits, a distance code, a length code and its 8 extra
// bits), which writes at most kMaxMatch bytes with the fast window copy, or
// a run of literals (a flag bit and a literal code or 8 raw bits each),
// which writes fewer.
//
// With the literal tree a step looks up its first entries in the bits as
// they were before its refill, so that the lookups do not wait for the
// refill's load: those bits hold what the entries need (kLookaheadBits)
// while a step from the fast tables takes no more than kStepBudget bits. A
// step with a code from the canonical tables refills once more at its end.
constexpr unsigned kLookaheadBits = 1 + 7 + kFastMatchWidth;
constexpr unsigned kStepBudget = FastBits::VisibleAfter(kLookaheadBits);
static_assert(1 + kFastLiteralWidth <= kLookaheadBits, "the first literal's entry is looked ahead too");
static_assert(1 + 7 + kFastMatchWidth + kLengthExtraBits <= kStepBudget, "a match from the match table fits");
constexpr unsigned kMatchStepBits = 1 + 7 + kMaxCodeLength + kMaxCodeLength + 8;
static_assert(kMatchStepBits <= FastBits::kRefillBits, "a match fits one refill");
// A run takes literals of at most kLiteralBits each from the fast table;
// one from the canonical table, longer, ends it.
template <bool kLiteralTree>
constexpr unsigned kLiteralBits = 1 + (kLiteralTree ? kFastLiteralWidth : 8);
template <bool kLiteralTree>
constexpr unsigned kLiteralRun = kStepBudget / kLiteralBits<kLiteralTree>;
static_assert((kLiteralRun<true> - 1) * kLiteralBits<true> + 1 + kMaxCodeLength <= FastBits::kRefillBits,
              "a longer literal code at the end of a run fits its refill");
// The bytes a run writes, at most: a lookup in the literal tree's table
// gives two literals and writes both bytes even when it takes one.
template <bool kLiteralTree>
constexpr unsigned kLiteralRunBytes = kLiteralRun<kLiteralTree> * (kLiteralTree ? 2 : 1);
static_assert(kLiteralRun<true> >= 1 && kLiteralRunBytes<false> <= kMaxMatch && kLiteralRunBytes<true> <= kMaxMatch,
              "a run of literals fits a match's room");
constexpr std::size_t kWindowLimit = kWindowSize - kMaxMatch - kCopyOverrun;
static_assert(kWindowLimit + kMaxMatch + kCopyOverrun <= kWindowSize, "a step's copy fits the window");

// The match copy of the fast loop: CopyWithinWindowFast without putting
// back the up to 15 bytes it runs over past the end. The output that
// follows rewrites them before anything reads them: a match that reads
// them first would reach back to the window's older part, more than
// kWindowSize - kCopyOverrun bytes, beyond the farthest implode distance.
constexpr std::size_t kMaxDistance = 8192;  // 1 + 127 + (63 << 7)
static_assert(kMaxDistance + kCopyOverrun <= kWindowSize, "the bytes run over are not read before they are rewritten");
inline void CopyMatchFast(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length) {
  CopyWithinWindowFast(window, w, distance, length, kWindowSize, /*keep_past_end=*/false);
}

// The fast loop: runs while two refills' input bytes remain in the input
// buffer, the window has room for the longest match, and a whole run of
// literals stays short of the size, so that it needs no refill, no flush
// and no test of the size within a step (a match may end beyond the size,
// as in the byte-at-a-time path). Returns kOk, or kMalformed for a code
// outside a tree.
template <bool kLiteralTree, unsigned kLowBits>
ArchiveResult FastLoop(MemberIo& io, ExplodeStream& s) {
  constexpr std::size_t kInputMargin = FastBits::InputMargin(2);
  constexpr unsigned kRun = kLiteralRun<kLiteralTree>;
  constexpr std::uint64_t kLiteralMask = (std::uint64_t{1} << kFastLiteralWidth) - 1;
  FastBits b(io);
  std::uint8_t* const window = io.window;
  std::size_t w = io.window_pos;
  // The window position at which the size is reached, and the one below
  // which a step starts.
  const std::int64_t stop = s.size - (s.produced - static_cast<std::int64_t>(w));
  const std::size_t end =
      static_cast<std::size_t>(std::clamp<std::int64_t>(stop - kLiteralRunBytes<kLiteralTree> + 1, 0, kWindowLimit + 1));
  constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kLowBits) - 1;
  const LiteralStep* const literals = s.tables.fast_literal.data();
  const std::uint32_t* const matches = s.tables.fast_match.data();
  const FastCode<0, kFastLengthWidth> lengths{s.tables.fast_length.data(), s.tables.length};
  const FastCode<1 + kLowBits, kFastDistanceWidth> distances{s.tables.fast_distance.data(), s.tables.distance};
  ArchiveResult result = kOk;

  // The first step has all 64 bits to look at.
  if (b.HasInput(kInputMargin)) b.Refill();
  while (b.HasInput(kInputMargin) && w < end) {
    const std::uint64_t ahead = b.bits;
    b.Refill();
    // The literal tree's entries are looked up in the bits before the
    // refill; both the match's and the literal's before the flag bit is
    // tested, so that they do not wait for that branch.
    const std::uint64_t look = ahead;
    const std::uint32_t m = matches[(look >> (1 + kLowBits)) & ((std::uint64_t{1} << kFastMatchWidth) - 1)];
    if (look & 1u) {
      if constexpr (kLiteralTree) {
        LiteralStep e = literals[(look >> 1) & kLiteralMask];
        for (unsigned k = 1;; ++k) {
          if (e.literals == 0) [[unlikely]] {
            const FastStep longer = StepFor(s.tables.literal, 1, b.bits >> 1);
            if (longer.bits == 1) {
              result = kMalformed;
              break;
            }
            window[w++] = static_cast<std::uint8_t>(longer.value);
            b.Drop(longer.bits);
            b.Refill();
            break;
          }
          window[w] = e.first;
          window[w + 1] = e.second;
          w += e.literals;
          b.Drop(e.bits);
          if (k == kRun || !(b.bits & 1u)) break;
          e = literals[(b.bits >> 1) & kLiteralMask];
        }
      } else {
        // The run's first literals come from the bits before the refill,
        // the rest from the refilled ones.
        constexpr unsigned kAhead = kLookaheadBits / kLiteralBits<false>;
        std::uint64_t run = look;
        unsigned taken = 0;
        for (unsigned k = 0; k < kRun; ++k) {
          if (k == kAhead) run = b.bits >> taken;
          if (k > 0 && !(run & 1u)) break;
          window[w++] = static_cast<std::uint8_t>(run >> 1);
          run >>= kLiteralBits<false>;
          taken += kLiteralBits<false>;
        }
        b.Drop(taken);
      }
      if (result != kOk) break;
      continue;
    }
    if (m != 0) [[likely]] {
      const std::size_t dist = MatchDistance(m) + ((look >> 1) & kLowMask);
      // The extra bits are masked to a byte, so they fit any std::size_t.
      const std::size_t length =
          MatchLength(m) + static_cast<std::size_t>((b.bits >> MatchExtraAt(m)) & MatchExtraMask(m));
      b.Drop(MatchBits(m));
      CopyMatchFast(window, w, dist, length);
      w += length;
      continue;
    }
    FastStep d;
    FastStep l;
    if (!distances.Lookup(b.bits, d)) [[unlikely]] {
      result = kMalformed;
      break;
    }
    const std::size_t dist = d.value + ((b.bits >> 1) & kLowMask);
    b.Drop(d.bits);
    if (!lengths.Lookup(b.bits, l)) [[unlikely]] {
      result = kMalformed;
      break;
    }
    const std::size_t length = l.value + ((b.bits >> l.bits) & l.extra);
    b.Drop(l.bits + ExtraBits(l));
    b.Refill();
    CopyMatchFast(window, w, dist, length);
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
  extra[kTreeSymbols - 1] = kLengthExtraBits;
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

  if (literal_tree) BuildLiteralTable(tables.literal, tables.fast_literal);
  BuildFastTable(tables.length, 0, kFastLengthWidth, tables.fast_length);
  BuildFastTable(tables.distance, 1 + low_bits, kFastDistanceWidth, tables.fast_distance);
  BuildMatchTable(tables, low_bits, tables.fast_match);

  ExplodeStream s{tables, literal_tree, low_bits, 0, io.uncompressed_size};
  const auto fast_loop = literal_tree ? (large_dictionary ? FastLoop<true, 7> : FastLoop<true, 6>)
                                      : (large_dictionary ? FastLoop<false, 7> : FastLoop<false, 6>);
  while (s.produced < s.size && !io.end_of_input) {
    ArchiveResult rc = fast_loop(io, s);
    if (rc != kOk) return rc;
    if (s.produced >= s.size) break;
    rc = SlowStep(io, s);
    if (rc != kOk) return rc;
  }
  if (!io.FlushWindow(io.window_pos)) return kCannotWrite;
  return io.end_of_input ? kCannotRead : kOk;
}

}  // namespace qv::archive
