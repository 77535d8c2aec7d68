// The corpora of the decoder benchmarks, built by the benchmark itself on
// first use: at least 50 MiB of text and of binaries, each deflated by zlib
// at level 6 (raw deflate, as in a ZIP member) into a scratch file.
//
// Text: the prose of tests/support/sample_data.h from a fixed seed (a
// vocabulary of 8000 syllable-built words drawn with Zipf frequencies,
// sentences and paragraphs with CR LF line breaks at 72 columns).
// Binaries: the ELF files of /usr/bin in name order, at most 4 MiB of each,
// concatenated up to 50 MiB (what that is depends on the machine's packages;
// the benchmark prints how many files it took). Mixed: the text, then the
// binaries, in one member.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::bench {

struct Corpus {
  std::string name;
  std::string description;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> deflated;
  std::string deflated_path;  // the deflated bytes as a file
  std::uint32_t crc = 0;      // CRC-32 of data
};

inline constexpr std::size_t kCorpusSize = 50u << 20;

const Corpus& TextCorpus();
const Corpus& BinaryCorpus();
const Corpus& MixedCorpus();

}  // namespace qv::bench
