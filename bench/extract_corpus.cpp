// The corpora of bench/extract.sh, the same bytes on every machine (fixed
// seeds, no files of the host):
//   DIR/text/text.txt       50 MiB of prose: words of made-up syllables
//                           drawn with Zipf frequencies, sentences, CR LF
//                           lines of at most 72 columns;
//   DIR/binary/binary.bin   50 MiB shaped like programs and their data:
//                           machine-code-like runs, ascending 32-bit tables,
//                           string tables, pixel rows, and a sixth already
//                           compressed (random);
//   DIR/many/NN/...         64 MiB in files of 1 KiB to 256 KiB (sizes
//                           spread evenly on a log scale), half text, half
//                           binary, 64 files to a folder;
//   with --small, only DIR/small/NN/...: 8 000 files of 8 to 9 KiB of
//                           prose, each its own, 100 to a folder
//                           (bench/parallel.sh).
//   extract_corpus [--small] DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/sample_data.h"

namespace {

using qv::test::BinarySource;
using qv::test::Random;
using qv::test::TextSource;

namespace fs = std::filesystem;
using qv::test::Bytes;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kOneMemberBytes = 50 * kMiB;
constexpr std::size_t kManyMemberBytes = 64 * kMiB;
constexpr std::size_t kFilesPerFolder = 64;
constexpr std::size_t kSmallFiles = 8000;
constexpr std::size_t kSmallFilesPerFolder = 100;

void Write(const fs::path& path, const Bytes& data) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteSmall(const fs::path& dir) {
  TextSource text(0x5A11u);
  Random sizes(0x5A125u);
  Bytes data;
  for (std::size_t n = 0; n < kSmallFiles; ++n) {
    data.clear();
    text.Append(data, 8192 + sizes.Below(1024));
    char name[64];
    std::snprintf(name, sizeof name, "%02zu/art%04zu.txt", n / kSmallFilesPerFolder, n);
    Write(dir / "small" / name, data);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool small = argc == 3 && std::string(argv[1]) == "--small";
  if (argc != 2 && !small) {
    std::fprintf(stderr, "usage: extract_corpus [--small] DIR\n");
    return 2;
  }
  const fs::path dir = argv[argc - 1];
  if (small) {
    WriteSmall(dir);
    return 0;
  }
  TextSource text(0x7E57C0DEu);
  BinarySource binary(0xB1A5EEDu);
  Bytes data;
  text.Append(data, kOneMemberBytes);
  Write(dir / "text" / "text.txt", data);
  data.clear();
  binary.Append(data, kOneMemberBytes);
  Write(dir / "binary" / "binary.bin", data);

  Random sizes(0x512E5u);
  std::size_t total = 0;
  for (std::size_t n = 0; total < kManyMemberBytes; ++n) {
    // 1 KiB to 256 KiB, evenly on a log scale.
    const auto size = static_cast<std::size_t>(1024.0 * std::pow(256.0, sizes.Unit()));
    data.clear();
    const bool is_text = n % 2 == 0;
    if (is_text) {
      text.Append(data, size);
    } else {
      binary.Append(data, size);
    }
    char name[64];
    std::snprintf(name, sizeof name, "%02zu/%s%04zu.%s", n / kFilesPerFolder, is_text ? "art" : "prg", n,
                  is_text ? "txt" : "bin");
    Write(dir / "many" / name, data);
    total += size;
  }
  return 0;
}
