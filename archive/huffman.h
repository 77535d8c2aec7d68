// Decoding tables for the prefix codes of deflate and implode, built from
// code lengths, and the byte-at-a-time symbol lookup the decoders share.
//
// A code (lengths 1 to 16, 0 = symbol absent) gets canonical codes, read
// from the stream first bit first, and is laid out in two levels: a
// first-level table indexed by the next `width` bits, whose entries decode a
// symbol or link to a sub-table for the longer codes sharing those bits. A
// sub-table is as wide as the longest code behind it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/member_io.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

// One table entry, 32 bits:
//
//   31              16 15        8 7         0
//  +------------------+-----------+-----------+
//  |      value       |   kind    |   bits    |
//  +------------------+-----------+-----------+
//
// bits:  code bits this entry consumes: the whole code's length (in a
//        sub-table too); in a link, the first level's width
// kind:  0-16 a length or distance symbol with that many extra bits,
//        31 end of block, 32 literal, 33 and above a link to a sub-table of
//        (kind - 32) index bits, 99 no symbol has this code
// value: the literal, the base length or distance, or the sub-table's
//        offset in the table
using TableEntry = std::uint32_t;

inline constexpr unsigned kMaxExtraBits = 16;  // Deflate64's length code 285
inline constexpr unsigned kKindEndOfBlock = 31;
inline constexpr unsigned kKindLiteral = 32;
inline constexpr unsigned kKindInvalid = 99;
inline constexpr unsigned kMaxCodeLength = 16;
static_assert(kMaxExtraBits < kKindEndOfBlock && kKindLiteral + kMaxCodeLength < kKindInvalid);

constexpr unsigned EntryBits(TableEntry e) { return e & 0xFFu; }
constexpr unsigned EntryKind(TableEntry e) { return (e >> 8) & 0xFFu; }
constexpr unsigned EntryValue(TableEntry e) { return e >> 16; }
constexpr TableEntry MakeEntry(unsigned kind, unsigned bits, unsigned value) {
  return (TableEntry{value} << 16) | (TableEntry{kind} << 8) | TableEntry{bits};
}
constexpr bool IsLink(TableEntry e) { return EntryKind(e) > kKindLiteral && EntryKind(e) != kKindInvalid; }

// The entry that decodes the code at the bottom of `bits` (the input bits,
// inverted already for implode), given `first`, the first-level entry for
// them: `first` itself, or for a link the sub-table's entry for the bits
// past the first level. Either way EntryBits of the result is the code's
// whole length. The one sub-table step of every lookup, fast or not.
inline TableEntry ResolveEntry(const TableEntry* table, TableEntry first, std::uint64_t bits) {
  if (!IsLink(first)) return first;
  const unsigned index_bits = EntryKind(first) - kKindLiteral;
  return table[EntryValue(first) + ((bits >> EntryBits(first)) & ((1u << index_bits) - 1))];
}

struct DecodingTable {
  std::vector<TableEntry> entries;  // the first level (1 << width entries), then the sub-tables
  unsigned width = 0;               // index bits of the first level (0: a code without symbols)
};

// complete: the lengths fill the code space (a code whose longest length is
// 1 counts as complete); incomplete: they leave part of it unused (every
// code without symbols is incomplete); bad: over-subscribed, a length above
// 16, or a sub-table offset that does not fit its entry.
enum class CodeStatus { kComplete, kIncomplete, kBad };

// What symbols at or above the simple count decode to: base values and
// extra-bit counts, `count` of each; symbols beyond them are invalid.
struct SymbolValues {
  const std::uint16_t* base = nullptr;
  const std::uint8_t* extra = nullptr;
  std::size_t count = 0;
};

// Builds `table` from lengths[symbol]. Symbols below simple_count are
// literals, except symbol 256 when simple_count is 257 (end of block). The
// first-level width is requested_width clamped to the shortest and longest
// length present. A bad code leaves no table.
CodeStatus BuildDecodingTable(std::span<const std::uint8_t> lengths, unsigned simple_count, SymbolValues values,
                              unsigned requested_width, DecodingTable& table);

// The entry for the next code in io's bit buffer, byte at a time: peeks the
// first level's width of bits, follows a link, and drops the code's bits.
// `invert` takes the ones' complement of the input bits first (implode).
// Returns an entry of kind 99 without dropping when the code is invalid.
TableEntry DecodeSymbol(MemberIo& io, const DecodingTable& table, bool invert);

}  // namespace qv::archive
