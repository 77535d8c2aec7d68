// Inflate: deflated members (RFC 1951) into the 32768-byte OutputWindow.
//
// Huffman blocks are decoded by a fast loop while its margins hold and one
// symbol at a time through MemberIo's byte-at-a-time operations elsewhere
// (near the end of the input buffer or the window, and once end-of-input is
// set). Both apply the same tables and checks; the fast loop only skips the
// refill and flush tests that its margins make unnecessary.
//
// The literal/length and distance tables are 11 and 8 bits wide at the first
// level, so that nearly every code takes one lookup. The byte-at-a-time path
// fetches input for each code as a first level of 9 (fixed: 7) and 6 bits
// would: the refills of the input buffer, and with them end-of-input and the
// bytes read, fall exactly where those narrower tables put them.
#include <cstring>

#include "archive/deflate_codes.h"
#include "archive/fast_bits.h"
#include "archive/huffman.h"
#include "archive/member_io.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

// First-level widths of the decoding tables, and the widths that the
// byte-at-a-time path fetches input for.
constexpr unsigned kLitLenWidth = 11;
constexpr unsigned kDistanceWidth = 8;
constexpr unsigned kCodeLengthWidth = 7;
constexpr unsigned kFixedLitLenWidth = 9;
constexpr unsigned kFixedDistanceWidth = 5;
constexpr unsigned kLitLenFetchWidth = 9;
constexpr unsigned kDistanceFetchWidth = 6;
constexpr unsigned kFixedLitLenFetchWidth = 7;
constexpr unsigned kMaxDeflateCodeLength = 15;

// What tells deflate and Deflate64 apart.
struct Deflate {
  static constexpr std::size_t kWindow = kWindowSize;
  static constexpr std::size_t kMaxDistance = 32768;
  static constexpr SymbolValues kLengths{kLengthBase, kLengthExtra, 29};
  static constexpr SymbolValues kDistances{kDistanceBase, kDistanceExtra, 30};
  static constexpr unsigned kMaxLengthExtra = 5;
  static constexpr unsigned kMaxDistanceExtra = 13;
  static constexpr std::size_t kMaxMatch = 258;
};
struct Deflate64 {
  static constexpr std::size_t kWindow = kDeflate64WindowSize;
  static constexpr std::size_t kMaxDistance = 65536;
  static constexpr SymbolValues kLengths{kLength64Base, kLength64Extra, 29};
  static constexpr SymbolValues kDistances{kDistanceBase, kDistanceExtra, 32};
  static constexpr unsigned kMaxLengthExtra = 16;
  static constexpr unsigned kMaxDistanceExtra = 14;
  static constexpr std::size_t kMaxMatch = 3 + 65535;
};

// A literal/length or distance table, with the first-level width its code
// would have at the narrower fetch width (clamped to its shortest and
// longest length as the builder clamps).
struct CodeTable {
  DecodingTable table;
  unsigned fetch_width = 0;
};

CodeStatus BuildCodeTable(std::span<const std::uint8_t> lengths, unsigned simple_count, SymbolValues values,
                          unsigned width, unsigned fetch_width, CodeTable& code) {
  unsigned min_len = kMaxCodeLength + 1;
  unsigned max_len = 0;
  for (std::uint8_t len : lengths) {
    if (len == 0) continue;
    if (len < min_len) min_len = len;
    if (len > max_len) max_len = len;
  }
  code.fetch_width = max_len == 0 ? 0 : fetch_width < min_len ? min_len : fetch_width > max_len ? max_len : fetch_width;
  return BuildDecodingTable(lengths, simple_count, values, width, code.table);
}

// The tables of one member's dynamic blocks, built per block and released
// when Inflate returns on any path.
struct InflateTables {
  CodeTable litlen;
  CodeTable distance;
  DecodingTable code_length;
};

// The fixed codes' tables, the same for every block of every member.
struct FixedTables {
  CodeTable litlen;
  CodeTable distance;
};

template <class Format>
FixedTables BuildFixedTables() {
  FixedTables fixed;
  std::uint8_t lengths[288];
  std::memset(lengths, 8, 144);
  std::memset(lengths + 144, 9, 112);
  std::memset(lengths + 256, 7, 24);
  std::memset(lengths + 280, 8, 8);
  BuildCodeTable(lengths, 257, Format::kLengths, kFixedLitLenWidth, kFixedLitLenFetchWidth, fixed.litlen);
  // 32 codes of 5 bits; in deflate 30 and 31 decode as invalid.
  std::memset(lengths, 5, 32);
  BuildCodeTable({lengths, 32}, 0, Format::kDistances, kFixedDistanceWidth, kFixedDistanceWidth, fixed.distance);
  return fixed;
}

// Built on first use, once for the process (safely from any thread).
template <class Format>
const FixedTables& FixedCodes() {
  static const FixedTables fixed = BuildFixedTables<Format>();
  return fixed;
}

// The next code byte at a time. First the bits of the fetch width, then as
// many as the longest code sharing them needs (what a sub-table of the
// narrower table would have fetched); the wider table then decodes from
// what is held, the bits above bit_count being zero.
TableEntry DecodeCode(MemberIo& io, const CodeTable& code) {
  const DecodingTable& t = code.table;
  io.NeedBits(code.fetch_width);
  const unsigned prefix = io.PeekBits(code.fetch_width);
  unsigned need = code.fetch_width;
  for (unsigned i = prefix; i < (1u << t.width); i += 1u << code.fetch_width) {
    const TableEntry e = t.entries[i];
    const unsigned len = IsLink(e) ? t.width + EntryKind(e) - kKindLiteral : EntryBits(e);
    if (len > need) need = len;
  }
  io.NeedBits(need);
  const TableEntry* entries = t.entries.data();
  const TableEntry e = ResolveEntry(entries, entries[io.PeekBits(t.width)], io.bit_buffer);
  if (EntryKind(e) != kKindInvalid) io.DropBits(EntryBits(e));
  return e;
}

ArchiveResult StoredBlock(MemberIo& io) {
  io.DropToByteBoundary();
  unsigned length = io.GetBits(16);
  unsigned complement = io.GetBits(16);
  if (io.end_of_input) return kCannotRead;
  if (length + complement != 0xFFFFu) return kMalformed;

  // Whole bytes still held in the bit buffer come first, then the input
  // buffer in pieces that stop at its end and at the window's end.
  while (length > 0 && io.bit_count >= 8) {
    if (!io.PutByte(static_cast<std::uint8_t>(io.GetBits(8)))) return kCannotWrite;
    --length;
  }
  while (length > 0) {
    if (io.input_pos >= io.input_end) {
      io.Refill();
      if (io.end_of_input) return kCannotRead;
    }
    std::size_t piece = length;
    if (piece > io.input_end - io.input_pos) piece = io.input_end - io.input_pos;
    if (piece > io.window_size - io.window_pos) piece = io.window_size - io.window_pos;
    std::memcpy(io.window + io.window_pos, io.InputData() + io.input_pos, piece);
    io.input_pos += piece;
    io.window_pos += piece;
    length -= static_cast<unsigned>(piece);
    if (io.window_pos == io.window_size && !io.FlushAndWrap()) return kCannotWrite;
  }
  return kOk;
}

// The margins of FastLoop, for each format. A step starts with at least
// FastBits::kRefillBits bits held and consumes up to kLiteralsPerStep
// literals (those after the first decoded by the first level alone), or a
// length code with its extra bits and a distance code with its extra bits,
// with a second refill between the two where they do not fit one. The next
// literal/length lookup is made before the refill that follows a step, from
// the bits still visible.
constexpr unsigned kLiteralsPerStep = 3;

template <class Format>
struct FastMargins {
  static constexpr unsigned kLiteralRunBits = kMaxDeflateCodeLength + (kLiteralsPerStep - 1) * kLitLenWidth;
  static constexpr unsigned kLengthBits = kMaxDeflateCodeLength + Format::kMaxLengthExtra;
  static constexpr unsigned kDistanceBits = kMaxDeflateCodeLength + Format::kMaxDistanceExtra;
  static constexpr bool kSecondRefill = kLengthBits + kDistanceBits > FastBits::kRefillBits;
  static constexpr unsigned kRefillsPerStep = kSecondRefill ? 2 : 1;
  // Bits consumed since the last refill when a step ends.
  static constexpr unsigned kMaxConsumed = kSecondRefill ? kDistanceBits : kLengthBits + kDistanceBits;
  // The longest match a step copies without a test; a longer one (only
  // Deflate64's code 285 makes one) is copied through the window's own
  // copy when it would reach past the window limit's margin.
  static constexpr std::size_t kUncheckedMatch = 258;
  // A step starts at most this far before the end of the window.
  static constexpr std::size_t kWindowMargin = kUncheckedMatch + kCopyOverrun;

  static_assert(kLiteralRunBits <= FastBits::kRefillBits, "a step's literals fit one refill");
  static_assert(kLengthBits <= FastBits::kRefillBits && kDistanceBits <= FastBits::kRefillBits,
                "a length and a distance each fit one refill");
  static_assert(FastBits::VisibleAfter(kMaxConsumed) >= kLitLenWidth &&
                    FastBits::VisibleAfter(kLiteralRunBits) >= kLitLenWidth,
                "the next lookup's bits are visible before the refill");
  static_assert(kLiteralsPerStep <= kUncheckedMatch, "a step's literals fit the window margin");
  static_assert(kWindowMargin < Format::kWindow, "a step's copy fits the smallest window");
};

// The fast loop of DecodeBlock: runs while FastMargins hold (unread input
// bytes for the step's refills, room in the window for the longest unchecked
// match), so that it needs no refill of the input buffer and no flush.
// Returns kOk with `done` set at the end of the block, kOk with it clear
// when a margin ran out, kMalformed, or kCannotWrite (a long Deflate64
// match's flush).
template <class Format>
ArchiveResult FastLoop(MemberIo& io, const DecodingTable& litlen, const DecodingTable& distance, bool& done) {
  using M = FastMargins<Format>;
  const TableEntry* const lt = litlen.entries.data();
  const TableEntry* const dt = distance.entries.data();
  const std::uint64_t lit_mask = (std::uint64_t{1} << litlen.width) - 1;
  const std::uint64_t dist_mask = (std::uint64_t{1} << distance.width) - 1;
  constexpr std::size_t kInputMargin = FastBits::InputMargin(M::kRefillsPerStep);

  FastBits b(io);
  std::uint8_t* const window = io.window;
  const std::size_t window_size = io.window_size;
  const std::size_t window_limit = window_size - M::kWindowMargin;
  // What a copy overruns is history that a distance reaches only in a
  // window less than kCopyOverrun longer than the longest distance.
  const bool keep_past_end = window_size < Format::kMaxDistance + kCopyOverrun;
  std::size_t w = io.window_pos;
  ArchiveResult result = kOk;

  if (!b.HasInput(kInputMargin) || w > window_limit) return kOk;
  // HasInput(kInputMargin) while `in` stays at or before this.
  const std::uint8_t* const in_limit = b.end - kInputMargin;
  b.Refill();
  TableEntry e = lt[b.bits & lit_mask];

  for (;;) {
    // `e` is the first-level entry for the bits at the bottom of b.bits.
    if (EntryKind(e) == kKindLiteral) {
      b.Drop(EntryBits(e));
      window[w++] = static_cast<std::uint8_t>(EntryValue(e));
      e = lt[b.bits & lit_mask];
      for (unsigned n = 1; n < kLiteralsPerStep && EntryKind(e) == kKindLiteral; ++n) {
        b.Drop(EntryBits(e));
        window[w++] = static_cast<std::uint8_t>(EntryValue(e));
        e = lt[b.bits & lit_mask];
      }
    } else {
      e = ResolveEntry(lt, e, b.bits);
      unsigned kind = EntryKind(e);
      if (kind == kKindLiteral) {
        b.Drop(EntryBits(e));
        window[w++] = static_cast<std::uint8_t>(EntryValue(e));
        e = lt[b.bits & lit_mask];
      } else if (kind <= kMaxExtraBits) {
        // A length: its code bits, then `kind` extra bits.
        std::size_t length = EntryValue(e) + ((b.bits >> EntryBits(e)) & ((1u << kind) - 1));
        b.Drop(EntryBits(e) + kind);
        if constexpr (M::kSecondRefill) b.Refill();

        const TableEntry d = ResolveEntry(dt, dt[b.bits & dist_mask], b.bits);
        kind = EntryKind(d);
        if (kind == kKindInvalid) {
          result = kMalformed;
          break;
        }
        std::size_t dist = EntryValue(d) + ((b.bits >> EntryBits(d)) & ((1u << kind) - 1));
        b.Drop(EntryBits(d) + kind);
        e = lt[b.bits & lit_mask];

        if (Format::kMaxMatch > M::kUncheckedMatch && length > window_size - kCopyOverrun - w) {
          io.window_pos = w;
          if (!io.CopyMatch(dist, length)) {
            result = kCannotWrite;
            break;
          }
          w = io.window_pos;
        } else {
          CopyWithinWindowFast(window, w, dist, length, window_size, keep_past_end);
          w += length;
        }
      } else if (kind == kKindEndOfBlock) {
        b.Drop(EntryBits(e));
        done = true;
        break;
      } else {
        result = kMalformed;
        break;
      }
    }
    if (b.in > in_limit || w > window_limit) break;
    b.Refill();
  }

  b.Store(io);
  io.window_pos = w;
  return result;
}

// Decodes one Huffman block with the given pair of tables.
template <class Format>
ArchiveResult DecodeBlock(MemberIo& io, const CodeTable& litlen, const CodeTable& distance) {
  for (;;) {
    if (io.end_of_input) return kCannotRead;
    bool done = false;
    ArchiveResult rc = FastLoop<Format>(io, litlen.table, distance.table, done);
    if (rc != kOk) return rc;
    if (done) return kOk;

    // One symbol byte at a time.
    if (io.end_of_input) return kCannotRead;
    TableEntry e = DecodeCode(io, litlen);
    unsigned kind = EntryKind(e);
    if (kind == kKindLiteral) {
      if (!io.PutByte(static_cast<std::uint8_t>(EntryValue(e)))) return kCannotWrite;
      continue;
    }
    if (kind == kKindEndOfBlock) return kOk;
    if (kind == kKindInvalid) return kMalformed;
    std::size_t length = EntryValue(e) + io.GetBits(kind);
    e = DecodeCode(io, distance);
    kind = EntryKind(e);
    if (kind == kKindInvalid) return kMalformed;
    std::size_t dist = EntryValue(e) + io.GetBits(kind);
    if (!io.CopyMatch(dist, length)) return kCannotWrite;
  }
}

template <class Format>
ArchiveResult FixedBlock(MemberIo& io) {
  const FixedTables& fixed = FixedCodes<Format>();
  return DecodeBlock<Format>(io, fixed.litlen, fixed.distance);
}

template <class Format>
ArchiveResult DynamicBlock(MemberIo& io, InflateTables& tables) {
  // HLIT and HDIST cannot exceed 288 and 32 by their widths; the codes 286,
  // 287, 30 and 31 that they may add decode as invalid symbols.
  const unsigned litlen_count = io.GetBits(5) + 257;
  const unsigned distance_count = io.GetBits(5) + 1;
  const unsigned code_length_count = io.GetBits(4) + 4;

  std::uint8_t code_lengths[19] = {};
  for (unsigned i = 0; i < code_length_count; ++i)
    code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(io.GetBits(3));
  if (BuildDecodingTable(code_lengths, 19, {}, kCodeLengthWidth, tables.code_length) != CodeStatus::kComplete)
    return kMalformed;

  std::uint8_t lengths[288 + 32];
  const unsigned total = litlen_count + distance_count;
  unsigned i = 0;
  while (i < total) {
    if (io.end_of_input) return kCannotRead;
    TableEntry e = DecodeSymbol(io, tables.code_length, false);
    if (EntryKind(e) == kKindInvalid) return kMalformed;
    unsigned symbol = EntryValue(e);
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat;
    if (symbol == 16) {
      value = i > 0 ? lengths[i - 1] : 0;
      repeat = 3 + io.GetBits(2);
    } else if (symbol == 17) {
      repeat = 3 + io.GetBits(3);
    } else {
      repeat = 11 + io.GetBits(7);
    }
    if (repeat > total - i) return kMalformed;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }

  if (BuildCodeTable({lengths, litlen_count}, 257, Format::kLengths, kLitLenWidth, kLitLenFetchWidth,
                     tables.litlen) != CodeStatus::kComplete)
    return kMalformed;
  if (BuildCodeTable({lengths + litlen_count, distance_count}, 0, Format::kDistances, kDistanceWidth,
                     kDistanceFetchWidth, tables.distance) == CodeStatus::kBad)
    return kMalformed;
  return DecodeBlock<Format>(io, tables.litlen, tables.distance);
}

template <class Format>
ArchiveResult InflateMember(MemberIo& io) {
  io.ResetInput();
  io.window_size = io.inflate_window_size > Format::kWindow ? io.inflate_window_size : Format::kWindow;
  io.window_pos = 0;
  InflateTables tables;
  bool last = false;
  while (!last) {
    if (io.end_of_input) return kCannotRead;
    last = io.GetBits(1) != 0;
    ArchiveResult rc;
    switch (io.GetBits(2)) {
      case 0: rc = StoredBlock(io); break;
      case 1: rc = FixedBlock<Format>(io); break;
      case 2: rc = DynamicBlock<Format>(io, tables); break;
      default: rc = kMalformed; break;
    }
    if (rc != kOk) return rc;
  }
  if (!io.FlushWindow(io.window_pos)) return kCannotWrite;
  return kOk;
}

}  // namespace

ArchiveResult Inflate(MemberIo& io) { return InflateMember<Deflate>(io); }
ArchiveResult Inflate64(MemberIo& io) { return InflateMember<Deflate64>(io); }

}  // namespace qv::archive
