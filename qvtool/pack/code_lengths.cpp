// Huffman code lengths by the two-queue method over symbols sorted by
// frequency (ties by symbol number, so the result is reproducible).
#include "qvtool/pack/code_lengths.h"

#include <algorithm>
#include <numeric>

namespace qv::tools {
namespace {

// Depth of every leaf of the Huffman tree of the sorted weights.
std::vector<unsigned> HuffmanDepths(const std::vector<std::uint64_t>& sorted_weights) {
  const std::size_t leaves = sorted_weights.size();
  // Nodes 0..leaves-1 are the leaves, then the merged nodes in creation order.
  std::vector<std::uint64_t> weight(sorted_weights);
  std::vector<std::size_t> parent(2 * leaves - 1, 0);
  std::size_t next_leaf = 0, next_merged = leaves;
  auto take_smallest = [&]() {
    bool use_leaf = next_leaf < leaves && (next_merged >= weight.size() || weight[next_leaf] <= weight[next_merged]);
    return use_leaf ? next_leaf++ : next_merged++;
  };
  while (weight.size() < 2 * leaves - 1) {
    std::size_t a = take_smallest();
    std::size_t b = take_smallest();
    parent[a] = parent[b] = weight.size();
    weight.push_back(weight[a] + weight[b]);
  }
  // Parents come after their children, so one backward pass gives depths.
  std::vector<unsigned> depth(2 * leaves - 1, 0);
  for (std::size_t node = 2 * leaves - 2; node-- > 0;) depth[node] = depth[parent[node]] + 1;
  depth.resize(leaves);
  return depth;
}

}  // namespace

std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint64_t> frequencies, unsigned max_length) {
  std::vector<std::uint8_t> lengths(frequencies.size(), 0);
  std::vector<std::size_t> symbols;
  for (std::size_t s = 0; s < frequencies.size(); ++s) {
    if (frequencies[s] != 0) symbols.push_back(s);
  }
  if (symbols.empty()) return lengths;
  if (symbols.size() == 1) {
    lengths[symbols[0]] = 1;
    return lengths;
  }
  std::vector<std::uint64_t> weights(frequencies.begin(), frequencies.end());
  for (;;) {
    std::stable_sort(symbols.begin(), symbols.end(),
                     [&](std::size_t a, std::size_t b) { return weights[a] < weights[b]; });
    std::vector<std::uint64_t> sorted;
    for (std::size_t s : symbols) sorted.push_back(weights[s]);
    std::vector<unsigned> depth = HuffmanDepths(sorted);
    if (*std::max_element(depth.begin(), depth.end()) <= max_length) {
      for (std::size_t i = 0; i < symbols.size(); ++i) lengths[symbols[i]] = static_cast<std::uint8_t>(depth[i]);
      return lengths;
    }
    // Flatten: halving (rounding up, never to 0) ends at equal weights,
    // whose tree is as shallow as a tree can be.
    for (std::size_t s : symbols) weights[s] = (weights[s] + 1) / 2;
    std::sort(symbols.begin(), symbols.end());
  }
}

std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
  unsigned longest = 0;
  for (std::uint8_t length : lengths) longest = std::max<unsigned>(longest, length);
  std::vector<std::uint32_t> count(longest + 1, 0);
  for (std::uint8_t length : lengths) {
    if (length != 0) ++count[length];
  }
  std::vector<std::uint32_t> next(longest + 2, 0);
  std::uint32_t code = 0;
  for (unsigned length = 1; length <= longest; ++length) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

std::vector<std::uint32_t> ShannonFanoCodes(std::span<const std::uint8_t> lengths) {
  std::vector<std::uint32_t> codes = CanonicalCodes(lengths);
  for (std::size_t s = 0; s < codes.size(); ++s) codes[s] = ~codes[s] & ((std::uint32_t{1} << lengths[s]) - 1);
  return codes;
}

}  // namespace qv::tools
