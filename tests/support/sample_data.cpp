// The seeded sample data of tests, benchmarks and fuzz seeds.
#include "sample_data.h"

#include <algorithm>
#include <iterator>

namespace qv::test {

TextSource::TextSource(std::uint64_t seed) : rnd_(seed) {
  static const char* const kOnsets[] = {"b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "r", "s",
                                        "t", "v", "z", "sz", "cs", "gy", "ny", "zs", "tr", "kr", ""};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "\xa0", "\x82", "\x94", "\x81", "\x93"};
  static const char* const kCodas[] = {"", "", "", "n", "r", "s", "t", "l", "k", "m", "g", "sz", "ny"};
  while (words_.size() < 8000) {
    std::string word;
    for (unsigned s = 0, n = 1 + rnd_.Below(3) + (rnd_.Below(4) == 0); s < n; ++s) {
      word += kOnsets[rnd_.Below(std::size(kOnsets))];
      word += kVowels[rnd_.Below(std::size(kVowels))];
      word += kCodas[rnd_.Below(std::size(kCodas))];
    }
    words_.push_back(word);
  }
  double total = 0;
  for (std::size_t r = 0; r < words_.size(); ++r) cumulative_.push_back(total += 1.0 / static_cast<double>(r + 1));
}

const std::string& TextSource::Word() {
  const double x = rnd_.Unit() * cumulative_.back();
  return words_[static_cast<std::size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) -
                                         cumulative_.begin())];
}

void TextSource::Append(Bytes& out, std::size_t size) {
  std::size_t column = 0;
  const std::size_t end = out.size() + size;
  while (out.size() < end) {
    for (unsigned s = 0, sentences = 2 + rnd_.Below(6); s < sentences; ++s) {
      for (unsigned w = 0, words = 4 + rnd_.Below(14); w < words; ++w) {
        std::string word = Word();
        if (w == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (w + 1 == words) word += ".?!."[rnd_.Below(4)];
        else if (rnd_.Below(8) == 0) word += ',';
        if (column + word.size() + 1 > 72) {
          out.insert(out.end(), {'\r', '\n'});
          column = 0;
        } else if (column > 0) {
          out.push_back(' ');
          ++column;
        }
        out.insert(out.end(), word.begin(), word.end());
        column += word.size();
      }
    }
    out.insert(out.end(), {'\r', '\n', '\r', '\n'});
    column = 0;
  }
  out.resize(end);
}

BinarySource::BinarySource(std::uint64_t seed) : rnd_(seed), text_(seed ^ 0x5EED) {}

void BinarySource::Append(Bytes& out, std::size_t size) {
  const std::size_t end = out.size() + size;
  while (out.size() < end) {
    const std::size_t segment = 4096 + rnd_.Below(60 * 1024);
    switch (rnd_.Below(6)) {
      case 0:
      case 1: Code(out, segment); break;
      case 2: Table(out, segment); break;
      case 3: Strings(out, segment); break;
      case 4: Pixels(out, segment); break;
      default: Noise(out, segment); break;
    }
  }
  out.resize(end);
}

// A few common opcodes with register bytes and small or 32-bit operands.
void BinarySource::Code(Bytes& out, std::size_t size) {
  static const std::uint8_t kOps[] = {0x8B, 0x89, 0x83, 0xE8, 0x48, 0x8D, 0x74, 0x75, 0xC3, 0x55, 0x5D, 0x31, 0x85};
  const std::size_t end = out.size() + size;
  while (out.size() < end) {
    const std::uint8_t op = kOps[std::min(rnd_.Below(std::size(kOps)), rnd_.Below(std::size(kOps)))];
    out.push_back(op);
    if (op == 0xC3 || op == 0x55 || op == 0x5D) continue;
    out.push_back(static_cast<std::uint8_t>(0x40 + rnd_.Below(8) * 8 + rnd_.Below(3)));
    if (op == 0xE8 || rnd_.Below(5) == 0) {
      const std::uint32_t v = rnd_.Below(4) == 0 ? static_cast<std::uint32_t>(rnd_.Next()) : rnd_.Below(4096) * 4;
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    } else {
      out.push_back(static_cast<std::uint8_t>(rnd_.Below(16) * 4));
    }
  }
}
void BinarySource::Table(Bytes& out, std::size_t size) {
  std::uint32_t value = static_cast<std::uint32_t>(rnd_.Next() & 0xFFFFF);
  for (std::size_t i = 0; i < size / 4; ++i) {
    value += 1 + rnd_.Below(64);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
  }
}
void BinarySource::Strings(Bytes& out, std::size_t size) {
  const std::size_t end = out.size() + size;
  while (out.size() < end) {
    const std::string& w = text_.Word();
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(rnd_.Below(3) == 0 ? '_' : 0);
  }
}
void BinarySource::Pixels(Bytes& out, std::size_t size) {
  const unsigned width = 64 + rnd_.Below(256);
  std::uint8_t level = static_cast<std::uint8_t>(rnd_.Below(256));
  for (std::size_t i = 0; i < size; ++i) {
    if (i % width == 0 || rnd_.Below(16) == 0) level = static_cast<std::uint8_t>(level + rnd_.Below(5) - 2);
    out.push_back(level);
  }
}
void BinarySource::Noise(Bytes& out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(rnd_.Next() >> 56));
}

Bytes SampleText(std::size_t size, std::uint64_t seed) {
  Bytes out;
  TextSource(seed).Append(out, size);
  return out;
}

Bytes SampleBinary(std::size_t size, std::uint64_t seed) {
  Bytes out;
  BinarySource(seed).Append(out, size);
  return out;
}

Bytes RandomBytes(std::size_t size, std::uint64_t seed) {
  Random rnd(seed);
  Bytes out(size);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(rnd.Next() >> 56);
  return out;
}

}  // namespace qv::test
