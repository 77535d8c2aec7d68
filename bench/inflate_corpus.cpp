// Building the text and binary corpora of the decoder benchmarks.
#include "inflate_corpus.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/sample_data.h"

namespace qv::bench {
namespace {

std::vector<std::uint8_t> GatherBinaries(std::size_t size, unsigned& files) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/bin")) {
    if (entry.is_regular_file() && !entry.is_symlink()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::uint8_t> out;
  out.reserve(size);
  files = 0;
  for (const auto& p : paths) {
    std::ifstream f(p, std::ios::binary);
    char magic[4] = {};
    if (!f.read(magic, 4) || magic[0] != 0x7F || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F') continue;
    f.seekg(0);
    std::size_t take = std::min<std::size_t>({std::filesystem::file_size(p), 4u << 20, size - out.size()});
    std::size_t at = out.size();
    out.resize(at + take);
    f.read(reinterpret_cast<char*>(out.data() + at), static_cast<std::streamsize>(take));
    ++files;
    if (out.size() >= size) break;
  }
  if (out.size() < size) throw std::runtime_error("fewer than 50 MiB of ELF files in /usr/bin");
  return out;
}

std::vector<std::uint8_t> DeflateLevel6(const std::vector<std::uint8_t>& data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Corpus Finish(std::string name, std::string description, std::vector<std::uint8_t> data) {
  Corpus c;
  c.name = std::move(name);
  c.description = std::move(description);
  c.data = std::move(data);
  c.crc = static_cast<std::uint32_t>(crc32(0, c.data.data(), static_cast<uInt>(c.data.size())));
  c.deflated = DeflateLevel6(c.data);
  c.deflated_path =
      (std::filesystem::temp_directory_path() / ("qv-bench-" + c.name + "-" + std::to_string(getpid()) + ".deflate"))
          .string();
  std::ofstream f(c.deflated_path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(c.deflated.data()), static_cast<std::streamsize>(c.deflated.size()));
  if (!f) throw std::runtime_error("cannot write " + c.deflated_path);
  std::fprintf(stderr, "corpus %s: %s, %zu bytes, deflated to %zu (%.2f:1)\n", c.name.c_str(),
               c.description.c_str(), c.data.size(), c.deflated.size(),
               static_cast<double>(c.data.size()) / static_cast<double>(c.deflated.size()));
  return c;
}

struct Scratch {
  Corpus corpus;
  ~Scratch() { std::remove(corpus.deflated_path.c_str()); }
};

}  // namespace

const Corpus& TextCorpus() {
  static const Scratch text{Finish("text", "generated prose", test::SampleText(kCorpusSize, 0x51E7A11Cu))};
  return text.corpus;
}

const Corpus& BinaryCorpus() {
  static const Scratch binary = [] {
    unsigned files = 0;
    auto data = GatherBinaries(kCorpusSize, files);
    return Scratch{Finish("binary", std::to_string(files) + " ELF files of /usr/bin", std::move(data))};
  }();
  return binary.corpus;
}

const Corpus& MixedCorpus() {
  static const Scratch mixed = [] {
    std::vector<std::uint8_t> data = TextCorpus().data;
    const std::vector<std::uint8_t>& binary = BinaryCorpus().data;
    data.insert(data.end(), binary.begin(), binary.end());
    return Scratch{Finish("mixed", "the text, then the binaries", std::move(data))};
  }();
  return mixed.corpus;
}

}  // namespace qv::bench
