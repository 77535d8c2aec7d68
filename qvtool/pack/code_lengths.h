// Prefix code lengths from symbol frequencies (Huffman, limited to a longest
// length), and the codes that belong to a list of lengths: canonical ones
// (deflate) and their complements (the Shannon-Fano trees of implode).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::tools {

// Optimal lengths for the frequencies, none above max_length (the
// frequencies are flattened until the tree fits). A symbol of frequency 0
// gets length 0; when only one symbol occurs it gets length 1.
std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint64_t> frequencies, unsigned max_length);

// Canonical codes (as deflate assigns them: shorter codes first, equal
// lengths in symbol order), most significant bit first; 0 for length 0.
std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths);

// The codes of an implode tree (Shannon-Fano, as the format builds them):
// the ones' complement of the canonical code for the same lengths, most
// significant bit first. The lengths must make a complete code.
std::vector<std::uint32_t> ShannonFanoCodes(std::span<const std::uint8_t> lengths);

}  // namespace qv::tools
