// The decoding-table builder shared by Inflate and Explode, and the
// byte-at-a-time symbol lookup.
#include "archive/huffman.h"

#include <array>
#include <vector>

namespace qv::archive::inline QV_ARCHIVE_BUILD {
namespace {

// The low `length` bits of `code` in reverse order: codes are defined first
// bit most significant but arrive first bit lowest.
// The 16 bits are reversed by swapping ever smaller halves, then the
// result is moved down to the code's length.
unsigned Reverse(unsigned code, unsigned length) {
  static_assert(kMaxCodeLength <= 16);
  unsigned r = code & 0xFFFFu;
  r = ((r & 0x00FFu) << 8) | ((r >> 8) & 0x00FFu);
  r = ((r & 0x0F0Fu) << 4) | ((r >> 4) & 0x0F0Fu);
  r = ((r & 0x3333u) << 2) | ((r >> 2) & 0x3333u);
  r = ((r & 0x5555u) << 1) | ((r >> 1) & 0x5555u);
  return r >> (16 - length);
}

// Stores `entry` at every index whose low `length` bits are `index`, in a
// table of `size` entries.
void Replicate(TableEntry* table, unsigned index, unsigned length, unsigned size, TableEntry entry) {
  for (unsigned i = index; i < size; i += 1u << length) table[i] = entry;
}

using LengthCounts = std::array<unsigned, kMaxCodeLength + 1>;

// The symbols in canonical order (by code length, then by symbol; those of
// length 0 left out) and the first canonical code of each length.
struct CanonicalCode {
  std::vector<std::uint16_t> sorted;
  LengthCounts first_code{};
};

CanonicalCode CanonicalOrder(std::span<const std::uint8_t> lengths, const LengthCounts& count) {
  CanonicalCode canonical;
  std::array<unsigned, kMaxCodeLength + 2> offset{};
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) offset[len + 1] = offset[len] + count[len];
  canonical.sorted.resize(offset[kMaxCodeLength + 1]);
  for (std::size_t sym = 0; sym < lengths.size(); ++sym)
    if (lengths[sym] != 0) canonical.sorted[offset[lengths[sym]]++] = static_cast<std::uint16_t>(sym);
  unsigned code = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    code = (code + count[len - 1]) << 1;
    canonical.first_code[len] = code;
  }
  return canonical;
}

// The index bits of each sub-table, in order: codes longer than `width`
// that share their first `width` bits are neighbours in canonical order,
// the longest of them last; each group's sub-table is indexed by the bits
// its longest code has left.
std::vector<std::uint8_t> SubTableBits(std::span<const std::uint8_t> lengths, const CanonicalCode& canonical,
                                       unsigned width) {
  std::vector<std::uint8_t> group_bits;
  LengthCounts next = canonical.first_code;
  unsigned group = ~0u;
  for (std::uint16_t sym : canonical.sorted) {
    unsigned len = lengths[sym];
    unsigned c = next[len]++;
    if (len <= width) continue;
    unsigned prefix = c >> (len - width);
    if (prefix != group) {
      group = prefix;
      group_bits.push_back(0);
    }
    group_bits.back() = static_cast<std::uint8_t>(len - width);
  }
  return group_bits;
}

// The table entry of symbol `sym` without its length: a literal (or the
// end of block, symbol 256 of 257 simple ones), a base and extra bits from
// `values`, or invalid for a symbol beyond them.
TableEntry SymbolEntry(std::uint16_t sym, unsigned simple_count, SymbolValues values) {
  if (sym < simple_count) {
    unsigned kind = (simple_count == 257 && sym == 256) ? kKindEndOfBlock : kKindLiteral;
    return MakeEntry(kind, 0, sym);
  }
  if (sym - simple_count < values.count) return MakeEntry(values.extra[sym - simple_count], 0, values.base[sym - simple_count]);
  return MakeEntry(kKindInvalid, 0, 0);
}

}  // namespace

CodeStatus BuildDecodingTable(std::span<const std::uint8_t> lengths, unsigned simple_count, SymbolValues values,
                              unsigned requested_width, DecodingTable& table) {
  table.entries.clear();
  table.width = 0;

  LengthCounts count{};
  for (std::uint8_t len : lengths) {
    if (len > kMaxCodeLength) return CodeStatus::kBad;
    ++count[len];
  }
  count[0] = 0;
  unsigned min_len = 0;
  unsigned max_len = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    if (count[len] == 0) continue;
    if (min_len == 0) min_len = len;
    max_len = len;
  }

  // Code space left after each length: negative is over-subscribed.
  std::int32_t left = 1;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    left = left * 2 - static_cast<std::int32_t>(count[len]);
    if (left < 0) return CodeStatus::kBad;
  }
  if (max_len == 0) {
    // No symbols: every lookup finds the invalid entry.
    table.entries.assign(1, MakeEntry(kKindInvalid, 0, 0));
    return CodeStatus::kIncomplete;
  }
  CodeStatus status = (left == 0 || max_len == 1) ? CodeStatus::kComplete : CodeStatus::kIncomplete;

  unsigned width = requested_width;
  if (width < min_len) width = min_len;
  if (width > max_len) width = max_len;

  const CanonicalCode canonical = CanonicalOrder(lengths, count);
  const unsigned first_size = 1u << width;
  const std::vector<std::uint8_t> group_bits = SubTableBits(lengths, canonical, width);
  std::size_t total = first_size;
  for (std::uint8_t bits : group_bits) total += std::size_t{1} << bits;
  if (!group_bits.empty() && total - (std::size_t{1} << group_bits.back()) > 0xFFFFu) return CodeStatus::kBad;

  table.width = width;
  table.entries.assign(total, MakeEntry(kKindInvalid, 0, 0));
  TableEntry* entries = table.entries.data();

  LengthCounts next = canonical.first_code;
  unsigned group = ~0u;
  std::size_t group_index = 0;
  unsigned sub_offset = first_size;
  unsigned sub_bits = 0;
  for (std::uint16_t sym : canonical.sorted) {
    unsigned len = lengths[sym];
    unsigned c = next[len]++;
    const TableEntry value = SymbolEntry(sym, simple_count, values);
    if (len <= width) {
      Replicate(entries, Reverse(c, len), len, first_size, value | len);
      continue;
    }
    unsigned prefix = c >> (len - width);
    if (prefix != group) {
      if (group != ~0u) sub_offset += 1u << sub_bits;
      group = prefix;
      sub_bits = group_bits[group_index++];
      entries[Reverse(prefix, width)] = MakeEntry(kKindLiteral + sub_bits, width, sub_offset);
    }
    unsigned rest = len - width;
    Replicate(entries + sub_offset, Reverse(c & ((1u << rest) - 1), rest), rest, 1u << sub_bits, value | len);
  }
  return status;
}

TableEntry DecodeSymbol(MemberIo& io, const DecodingTable& table, bool invert) {
  const std::uint64_t flip = invert ? ~std::uint64_t{0} : 0;
  io.NeedBits(table.width);
  const TableEntry* entries = table.entries.data();
  const TableEntry first = entries[(io.bit_buffer ^ flip) & ((1u << table.width) - 1)];
  if (IsLink(first)) io.NeedBits(table.width + EntryKind(first) - kKindLiteral);
  const TableEntry e = ResolveEntry(entries, first, io.bit_buffer ^ flip);
  if (EntryKind(e) != kKindInvalid) io.DropBits(EntryBits(e));
  return e;
}

}  // namespace qv::archive
