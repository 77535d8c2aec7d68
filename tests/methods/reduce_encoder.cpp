// The tests' reduce encoder: first the expansion layer (literals, DLE 0 for
// a literal 144, DLE V [length byte] distance byte for a match), then the
// follower-set layer over those bytes.
#include "tests/methods/reduce_encoder.h"

#include <algorithm>
#include <array>

#include "tests/support/bit_writer.h"

namespace qv::test {

namespace {

constexpr std::uint8_t kDle = 144;
constexpr unsigned kHashSize = 1u << 14;
constexpr unsigned kChainDepth = 32;

unsigned Hash3(const std::vector<std::uint8_t>& d, std::size_t i) {
  return ((d[i] << 10) ^ (d[i + 1] << 5) ^ d[i + 2]) & (kHashSize - 1);
}

// The expansion layer: each match is DLE, V (distance high bits over the
// length field), an extra length byte when the field is all ones, then the
// distance's low byte. V = 0 would read as a literal DLE, so a match with
// both fields zero (length 3, distance below 257) is not taken.
std::vector<std::uint8_t> ExpansionLayer(const std::vector<std::uint8_t>& data, unsigned factor) {
  const unsigned length_mask = 0xFFu >> factor;
  const std::size_t max_distance = std::size_t{1} << (8 + factor);
  const std::size_t max_length = length_mask + 255 + 3;
  std::vector<std::uint8_t> out;
  std::vector<std::int64_t> head(kHashSize, -1), previous(data.size(), -1);
  std::size_t i = 0;
  auto insert = [&](std::size_t at) {
    if (at + 2 >= data.size()) return;
    const unsigned h = Hash3(data, at);
    previous[at] = head[h];
    head[h] = static_cast<std::int64_t>(at);
  };
  while (i < data.size()) {
    std::size_t best_length = 0, best_distance = 0;
    if (i + 2 < data.size()) {
      std::int64_t candidate = head[Hash3(data, i)];
      for (unsigned depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
        const std::size_t distance = i - static_cast<std::size_t>(candidate);
        if (distance > max_distance) break;
        std::size_t length = 0;
        while (length < max_length && i + length < data.size() && data[candidate + length] == data[i + length]) ++length;
        const bool encodable = !(length - 3 == 0 && distance <= 256);
        if (length >= 3 && encodable && length > best_length) {
          best_length = length;
          best_distance = distance;
        }
        candidate = previous[static_cast<std::size_t>(candidate)];
      }
    }
    if (best_length >= 3) {
      const std::size_t field = std::min<std::size_t>(best_length - 3, length_mask);
      const std::size_t high = (best_distance - 1) >> 8;
      out.push_back(kDle);
      out.push_back(static_cast<std::uint8_t>(high << (8 - factor) | field));
      if (field == length_mask) out.push_back(static_cast<std::uint8_t>(best_length - 3 - length_mask));
      out.push_back(static_cast<std::uint8_t>(best_distance - 1));
      for (std::size_t k = 0; k < best_length; ++k) insert(i + k);
      i += best_length;
    } else {
      out.push_back(data[i]);
      if (data[i] == kDle) out.push_back(0);
      insert(i);
      ++i;
    }
  }
  return out;
}

unsigned IndexBits(unsigned count) {
  unsigned bits = 1;
  while ((1u << bits) < count) ++bits;
  return bits;
}

}  // namespace

std::vector<std::uint8_t> ReduceEncode(const std::vector<std::uint8_t>& data, unsigned factor, unsigned max_followers) {
  const std::vector<std::uint8_t> layer = ExpansionLayer(data, factor);

  // Each byte's most frequent followers, most frequent first.
  std::vector<std::array<unsigned, 256>> counts(256, std::array<unsigned, 256>{});
  std::uint8_t last = 0;
  for (std::uint8_t c : layer) {
    ++counts[last][c];
    last = c;
  }
  std::array<std::vector<std::uint8_t>, 256> sets;
  for (unsigned j = 0; j < 256; ++j) {
    std::vector<std::uint8_t> order;
    for (unsigned c = 0; c < 256; ++c) {
      if (counts[j][c] > 0) order.push_back(static_cast<std::uint8_t>(c));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return counts[j][a] > counts[j][b]; });
    if (order.size() > max_followers) order.resize(max_followers);
    sets[j] = order;
  }

  BitWriter w;
  for (int j = 255; j >= 0; --j) {
    w.Put(static_cast<std::uint32_t>(sets[j].size()), 6);
    for (std::uint8_t c : sets[j]) w.Put(c, 8);
  }
  last = 0;
  for (std::uint8_t c : layer) {
    const auto& set = sets[last];
    if (set.empty()) {
      w.Put(c, 8);
    } else if (const auto at = std::find(set.begin(), set.end(), c); at != set.end()) {
      w.Put(0, 1);
      w.Put(static_cast<std::uint32_t>(at - set.begin()), IndexBits(static_cast<unsigned>(set.size())));
    } else {
      w.Put(1, 1);
      w.Put(c, 8);
    }
    last = c;
  }
  return w.bytes();
}

}  // namespace qv::test
