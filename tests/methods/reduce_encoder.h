// A reduce encoder for the tests (nothing in Debian writes reduce), written
// from PKWARE's APPNOTE as the decoder's independent counterpart: matches
// found by hash chains become DLE sequences for the probabilistic
// expansion, and the bytes of that layer are coded through follower sets
// chosen from their bigram counts. Kept to the tests: qvtool never writes
// reduce.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::test {

// The reduced stream of `data` with compression factor 1 to 4 (methods 2
// to 5). `max_followers` (0 to 63) bounds each follower set: 0 writes
// every byte as a literal.
std::vector<std::uint8_t> ReduceEncode(const std::vector<std::uint8_t>& data, unsigned factor, unsigned max_followers = 32);

}  // namespace qv::test
