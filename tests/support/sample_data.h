// Seeded sample data for tests, benchmarks and fuzz seeds: the same bytes
// on every machine for the same seed (no files of the host).
//   TextSource    prose: words of made-up syllables (code page 437 accents
//                 included) drawn with Zipf frequencies, sentences and
//                 paragraphs, CR LF lines of at most 72 columns;
//   BinarySource  bytes shaped like programs and their data: machine-code-
//                 like runs, ascending 32-bit tables, string tables, pixel
//                 rows, and a sixth already compressed (random).
// Each source goes on where it stopped, so that one seed can fill many
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

// xorshift64*
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>((Next() >> 32) % n); }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  std::uint64_t state_;
};

class TextSource {
 public:
  explicit TextSource(std::uint64_t seed);
  // A word drawn with Zipf frequencies.
  const std::string& Word();
  // Appends `size` bytes of prose.
  void Append(Bytes& out, std::size_t size);

 private:
  Random rnd_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

class BinarySource {
 public:
  explicit BinarySource(std::uint64_t seed);
  // Appends `size` bytes.
  void Append(Bytes& out, std::size_t size);

 private:
  void Code(Bytes& out, std::size_t size);
  void Table(Bytes& out, std::size_t size);
  void Strings(Bytes& out, std::size_t size);
  void Pixels(Bytes& out, std::size_t size);
  void Noise(Bytes& out, std::size_t size);

  Random rnd_;
  TextSource text_;
};

// `size` bytes from a fresh source.
Bytes SampleText(std::size_t size, std::uint64_t seed = 1);
Bytes SampleBinary(std::size_t size, std::uint64_t seed = 1);
// `size` uniformly random bytes.
Bytes RandomBytes(std::size_t size, std::uint64_t seed = 1);

}  // namespace qv::test
