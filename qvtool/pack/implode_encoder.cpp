// Imploding (ZIP method 6). The stream, as the decoder reads it (all bits
// least significant first):
//   - the tree descriptions, byte by byte: literal tree (256 symbols, only
//     with flag bit 2), length tree (64), distance tree (64). Each is one
//     byte "number of description bytes - 1", then bytes whose low nibble is
//     a code length - 1 and whose high nibble is a repeat count - 1; every
//     symbol has a length of 1 to 16;
//   - then, until the uncompressed size is reached, either bit 1 and a
//     literal (its code in the literal tree, or 8 raw bits), or bit 0 and a
//     match: the low 6 (4K) or 7 (8K, flag bit 1) bits of distance - 1 raw,
//     the code of its high bits in the distance tree, the code of
//     length - minimum in the length tree (minimum 3 with a literal tree, 2
//     without), and for length code 63 eight raw bits more.
// The trees are Shannon-Fano codes: for a list of lengths each code is the
// ones' complement of the canonical code that deflate would assign for the
// same lengths, and its bits are sent from the most significant down.
// All three trees must be complete, which Huffman lengths always are when
// every symbol has one (frequencies start at 1).
#include "qvtool/pack/implode_encoder.h"

#include <algorithm>
#include <array>

#include "qvtool/pack/bit_writer.h"
#include "qvtool/pack/code_lengths.h"

namespace qv::tools {
namespace {

constexpr unsigned kLiteralSymbols = 256;
constexpr unsigned kLengthSymbols = 64;
constexpr unsigned kDistanceSymbols = 64;
constexpr unsigned kMaxCodeLength = 16;  // a description nibble holds 1..16
constexpr unsigned kLongLengthCode = 63;  // followed by 8 raw bits
constexpr unsigned kExtraLengthBits = 8;

constexpr unsigned kHashBits = 15;
constexpr unsigned kChainRing = 65536;  // far beyond the 8K dictionary, so no stale link is ever followed
constexpr unsigned kMaxChain = 128;
constexpr unsigned kNiceLength = 128;   // a match this long ends the search
constexpr unsigned kLazyLimit = 32;     // longer matches are taken without looking one byte ahead
constexpr unsigned kFarLength3 = 2048;  // a 3-byte match further away costs more than 3 coded literals

struct Match {
  unsigned length = 0;
  unsigned distance = 0;
};

// Hash chains over 3-byte strings, plus the last place of every byte pair
// for the 2-byte matches of the two-tree form.
class MatchFinder {
 public:
  MatchFinder(std::span<const std::uint8_t> data, unsigned dictionary, unsigned min_length, unsigned max_length)
      : data_(data), dictionary_(dictionary), min_length_(min_length), max_length_(max_length),
        head_(std::size_t{1} << kHashBits, -1), prev_(kChainRing, -1),
        last_pair_(min_length == 2 ? 65536 : 0, -1) {}

  void Insert(std::size_t p) {
    if (p + 3 <= data_.size()) {
      unsigned h = Hash(p);
      prev_[p % kChainRing] = head_[h];
      head_[h] = static_cast<std::int64_t>(p);
    }
    if (!last_pair_.empty() && p + 2 <= data_.size()) last_pair_[Pair(p)] = static_cast<std::int64_t>(p);
  }

  // The longest match at p with an earlier position (p itself not yet inserted).
  Match Longest(std::size_t p) const {
    Match best;
    const std::size_t limit = std::min<std::size_t>(max_length_, data_.size() - p);
    if (limit >= 3) {
      unsigned chain = 0;
      for (std::int64_t q = head_[Hash(p)]; q >= 0 && p - static_cast<std::size_t>(q) <= dictionary_ && chain < kMaxChain;
           q = prev_[static_cast<std::size_t>(q) % kChainRing], ++chain) {
        const std::size_t from = static_cast<std::size_t>(q);
        if (best.length > 0 && data_[from + best.length] != data_[p + best.length]) continue;
        std::size_t length = 0;
        while (length < limit && data_[from + length] == data_[p + length]) ++length;
        if (length > best.length) {
          best = {static_cast<unsigned>(length), static_cast<unsigned>(p - from)};
          if (length >= limit || length >= kNiceLength) break;
        }
      }
      if (best.length == 3 && min_length_ == 3 && best.distance > kFarLength3) best = {};
    }
    if (best.length < 3 && !last_pair_.empty() && limit >= 2) {
      best = {};
      std::int64_t q = last_pair_[Pair(p)];
      if (q >= 0 && p - static_cast<std::size_t>(q) <= dictionary_) best = {2, static_cast<unsigned>(p - static_cast<std::size_t>(q))};
    }
    if (best.length < min_length_) best = {};
    return best;
  }

 private:
  unsigned Hash(std::size_t p) const {
    return ((unsigned{data_[p]} << 10) ^ (unsigned{data_[p + 1]} << 5) ^ data_[p + 2]) & ((1u << kHashBits) - 1);
  }
  unsigned Pair(std::size_t p) const { return unsigned{data_[p]} << 8 | data_[p + 1]; }

  std::span<const std::uint8_t> data_;
  unsigned dictionary_, min_length_, max_length_;
  std::vector<std::int64_t> head_, prev_, last_pair_;
};

// A literal (length 0, value the byte) or a match (length, value the distance).
struct Token {
  std::uint16_t length;
  std::uint16_t value;
};

// Greedy parse with one byte of lookahead (a longer match one byte on wins).
std::vector<Token> Parse(std::span<const std::uint8_t> data, unsigned dictionary, unsigned min_length) {
  const unsigned max_length = min_length + kLongLengthCode + 255;
  MatchFinder finder(data, dictionary, min_length, max_length);
  std::vector<Token> tokens;
  tokens.reserve(data.size() / 3);
  std::size_t p = 0;
  Match current = finder.Longest(0);
  while (p < data.size()) {
    finder.Insert(p);
    if (current.length == 0) {
      tokens.push_back({0, data[p]});
      ++p;
      current = p < data.size() ? finder.Longest(p) : Match{};
      continue;
    }
    Match next = current.length < kLazyLimit && p + 1 < data.size() ? finder.Longest(p + 1) : Match{};
    if (next.length > current.length) {
      tokens.push_back({0, data[p]});
      ++p;
      current = next;
      continue;
    }
    tokens.push_back({static_cast<std::uint16_t>(current.length), static_cast<std::uint16_t>(current.distance)});
    for (std::size_t i = 1; i < current.length; ++i) finder.Insert(p + i);
    p += current.length;
    current = p < data.size() ? finder.Longest(p) : Match{};
  }
  return tokens;
}

struct ShannonFanoTree {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint32_t> codes;  // most significant bit first

  explicit ShannonFanoTree(std::span<const std::uint64_t> frequencies)
      : lengths(LimitedCodeLengths(frequencies, kMaxCodeLength)), codes(ShannonFanoCodes(lengths)) {}
  void Put(BitWriter& bits, unsigned symbol) const { bits.PutMsbFirst(codes[symbol], lengths[symbol]); }
  void PutDescription(BitWriter& bits) const {
    for (std::uint8_t byte : ImplodeTreeDescription(lengths)) bits.Put(byte, 8);
  }
};

}  // namespace

std::vector<std::uint8_t> ImplodeTreeDescription(std::span<const std::uint8_t> lengths) {
  std::vector<std::uint8_t> description{0};
  for (std::size_t i = 0; i < lengths.size();) {
    std::size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == lengths[i] && run < 16) ++run;
    description.push_back(static_cast<std::uint8_t>((run - 1) << 4 | (lengths[i] - 1u)));
    i += run;
  }
  description[0] = static_cast<std::uint8_t>(description.size() - 2);
  return description;
}

namespace {

ImplodeResult ImplodeWith(std::span<const std::uint8_t> data, bool large_dictionary, bool literal_tree) {
  const unsigned dictionary = large_dictionary ? 8192 : 4096;
  const unsigned low_distance_bits = large_dictionary ? 7 : 6;
  const unsigned min_length = literal_tree ? 3 : 2;
  std::vector<Token> tokens = Parse(data, dictionary, min_length);

  std::array<std::uint64_t, kLiteralSymbols> literal_counts;
  std::array<std::uint64_t, kLengthSymbols> length_counts;
  std::array<std::uint64_t, kDistanceSymbols> distance_counts;
  literal_counts.fill(1);
  length_counts.fill(1);
  distance_counts.fill(1);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++literal_counts[t.value];
    } else {
      ++length_counts[std::min<unsigned>(t.length - min_length, kLongLengthCode)];
      ++distance_counts[(t.value - 1u) >> low_distance_bits];
    }
  }
  ShannonFanoTree literals(literal_counts), lengths(length_counts), distances(distance_counts);

  BitWriter bits;
  if (literal_tree) literals.PutDescription(bits);
  lengths.PutDescription(bits);
  distances.PutDescription(bits);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      bits.Put(1, 1);
      if (literal_tree) {
        literals.Put(bits, t.value);
      } else {
        bits.Put(t.value, 8);
      }
      continue;
    }
    const unsigned distance = t.value - 1u;
    const unsigned length_code = t.length - min_length;
    bits.Put(0, 1);
    bits.Put(distance & ((1u << low_distance_bits) - 1), low_distance_bits);
    distances.Put(bits, distance >> low_distance_bits);
    if (length_code >= kLongLengthCode) {
      lengths.Put(bits, kLongLengthCode);
      bits.Put(length_code - kLongLengthCode, kExtraLengthBits);
    } else {
      lengths.Put(bits, length_code);
    }
  }
  ImplodeResult result;
  result.bytes = bits.Finish();
  result.flags = static_cast<std::uint16_t>((large_dictionary ? kImplodeLargeDictionaryFlag : 0) |
                                            (literal_tree ? kImplodeLiteralTreeFlag : 0));
  return result;
}

}  // namespace

ImplodeResult Implode(std::span<const std::uint8_t> data, const ImplodeOptions& options) {
  switch (options.literal_tree) {
    case LiteralTree::kAlways:
      return ImplodeWith(data, options.large_dictionary, true);
    case LiteralTree::kNever:
      return ImplodeWith(data, options.large_dictionary, false);
    case LiteralTree::kAuto:
      break;
  }
  ImplodeResult with_tree = ImplodeWith(data, options.large_dictionary, true);
  ImplodeResult without_tree = ImplodeWith(data, options.large_dictionary, false);
  return without_tree.bytes.size() < with_tree.bytes.size() ? std::move(without_tree) : std::move(with_tree);
}

}  // namespace qv::tools
