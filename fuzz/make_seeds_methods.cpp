// Writes the seeds of fuzz_reduce, fuzz_ppmd, fuzz_methods, fuzz_bzip2_threads and
// fuzz_decryption into <folder>/<target>/: reduce streams of sample text and
// bytes at every factor (by the tests' encoder); PPMd headers of several
// orders, memory sizes and both restoration methods before varied bytes
// (any bytes drive its model), and streams of 7-Zip's long enough to fill
// the model's memory so that it is restarted or cut back; bzip2, LZMA, XZ
// and Zstandard streams of text and bytes made by their libraries; members under traditional encryption and WinZip AES with
// the fuzz targets' password, so that fuzzing starts past the check bytes
// and decrypts a stream a decoder accepts.
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

#include "fuzz/seed_streams.h"
#include "tests/methods/archive_entries.h"
#include "tests/methods/reduce_encoder.h"
#include "tests/support/zip_builder.h"

namespace {

using qv::test::Bytes;
namespace fs = std::filesystem;

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  qv::test::WriteFileBytes(dir / name, bytes);
}

// fuzz_decryption's header: flags, method pick, time, CRC, extra length, extra.
Bytes DecryptionSeed(std::uint8_t flags, std::uint8_t method_pick, std::uint16_t time, std::uint32_t crc,
                     const std::string& extra, const Bytes& data) {
  Bytes seed = {flags, method_pick, static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(time >> 8)};
  for (int i = 0; i < 4; ++i) seed.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  seed.push_back(static_cast<std::uint8_t>(extra.size()));
  seed.insert(seed.end(), extra.begin(), extra.end());
  seed.insert(seed.end(), data.begin(), data.end());
  return seed;
}

// 600 000 bytes of text of 1 500 made-up words: more contexts at order 16
// than 1 MiB of model holds, and at order 4 too.
Bytes LongText() {
  std::uint32_t state = 7;
  const auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 16; };
  std::vector<std::string> words;
  for (int i = 0; i < 1500; ++i) {
    std::string word;
    for (unsigned n = 2 + next() % 8; n > 0; --n) word += static_cast<char>('a' + next() % 26);
    words.push_back(word);
  }
  std::string text;
  while (text.size() < 600000) text += words[next() % words.size()] + (next() % 12 == 0 ? "\n" : " ");
  text.resize(600000);
  return qv::test::ToBytes(text);
}

// Nothing of ours encodes PPMd, and arbitrary bytes soon decode to the end
// mark: the long seeds, whose model fills its memory and is restarted, come
// from 7-Zip when it is installed. A copy with the cut-off restoration in
// its header reaches that path at the first fill (and decodes wrongly after it).
void PpmdSeedsBy7z(const fs::path& dir) {
  if (!qv::test::HaveProgram("7z")) {
    std::cerr << "make_seeds_methods: no 7z; fuzz_ppmd starts without a seed that fills the model\n";
    return;
  }
  const fs::path work = fs::temp_directory_path() / ("qv-ppmd-seeds-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const Bytes text = LongText();
  qv::test::WriteFileBytes(work / "text.txt", text);
  for (const unsigned order : {4u, 16u}) {
    const fs::path zip = work / ("o" + std::to_string(order) + ".zip");
    if (qv::test::Shell("cd '" + work.string() + "' && 7z a -tzip -mm=PPMd -mmem=1m -mo=" + std::to_string(order) +
                        " '" + zip.string() + "' text.txt >/dev/null") != 0) {
      std::abort();
    }
    const Bytes archive = qv::test::ReadFileBytes(zip);
    const qv::methods::MemberCoding coding = qv::test::ReadEntries(archive).at(0).coding;
    Bytes seed = {static_cast<std::uint8_t>(text.size()), static_cast<std::uint8_t>(text.size() >> 8),
                  static_cast<std::uint8_t>(text.size() >> 16)};
    const auto data = archive.begin() + static_cast<std::ptrdiff_t>(coding.data_offset);
    seed.insert(seed.end(), data, data + static_cast<std::ptrdiff_t>(coding.compressed_size));
    Write(dir, "7z_o" + std::to_string(order), seed);
    seed[4] = static_cast<std::uint8_t>(seed[4] | 0x10);  // restoration 1, cut off
    Write(dir, "7z_o" + std::to_string(order) + "_cut_off", seed);
  }
  fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds_methods SEEDS_FOLDER\n";
    return 2;
  }
  const fs::path out = argv[1];
  const Bytes text = qv::test::ToBytes(
      "Lemezujsag, elso szam. A cikkek, a kepek es a zene mind egy helyen; a cikkek, a kepek es a zene.\r\n");
  Bytes bytes;
  for (int i = 0; i < 2000; ++i) bytes.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 144 : i * 13));

  for (unsigned factor = 1; factor <= 4; ++factor) {
    for (const auto& [name, data] : {std::pair{"text", text}, std::pair{"bytes", bytes}}) {
      Bytes seed = {static_cast<std::uint8_t>(factor - 1), static_cast<std::uint8_t>(data.size()),
                    static_cast<std::uint8_t>(data.size() >> 8), 0};
      const Bytes packed = qv::test::ReduceEncode(data, factor);
      seed.insert(seed.end(), packed.begin(), packed.end());
      Write(out / "fuzz_reduce", std::string(name) + "_" + std::to_string(factor), seed);
    }
  }

  // PPMd: declared size (3 bytes), header (order - 1 | (MiB - 1) << 4 |
  // restoration << 12), data.
  for (const unsigned order : {2u, 6u, 16u}) {
    for (const unsigned restoration : {0u, 1u}) {
      const unsigned header = (order - 1) | (1 - 1) << 4 | restoration << 12;
      Bytes seed = {0xFF, 0xFF, 0x03, static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8)};
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      Write(out / "fuzz_ppmd", "o" + std::to_string(order) + "_r" + std::to_string(restoration), seed);
    }
  }
  PpmdSeedsBy7z(out / "fuzz_ppmd");
  // fuzz_methods: method pick, flags, declared size (3 bytes, 0xFFFFFF
  // unknown), the stream.
  const auto method_seed = [](std::uint8_t pick, std::uint8_t flags, const Bytes& data, bool size_known,
                              const Bytes& stream) {
    const std::uint32_t size = size_known ? static_cast<std::uint32_t>(data.size()) : 0xFFFFFFu;
    Bytes seed = {pick, flags, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                  static_cast<std::uint8_t>(size >> 16)};
    seed.insert(seed.end(), stream.begin(), stream.end());
    return seed;
  };
  for (const auto& [name, data] : {std::pair{"text", text}, std::pair{"bytes", bytes}}) {
    const std::string suffix = std::string("_") + name;
    Write(out / "fuzz_methods", "bzip2" + suffix, method_seed(0, 0, data, true, qv::fuzz::Bzip2Stream(data)));
    Write(out / "fuzz_methods", "lzma" + suffix, method_seed(1, 0, data, true, qv::fuzz::ZipLzmaData(data, false)));
    Write(out / "fuzz_methods", "lzma_marker" + suffix,
          method_seed(1, 2, data, false, qv::fuzz::ZipLzmaData(data, true)));
    Write(out / "fuzz_methods", "xz" + suffix, method_seed(2, 0, data, true, qv::fuzz::XzStream(data)));
    Write(out / "fuzz_methods", "zstd" + suffix, method_seed(3, 0, data, false, qv::fuzz::ZstdFrame(data)));
  }

  // fuzz_bzip2_threads: workers, planted marks, byte limit (3 bytes), the
  // marks' offsets, the stream: streams of several 100k blocks, one with
  // three false marks planted.
  Bytes lines;
  for (int i = 0; i < 6000; ++i) lines.push_back(static_cast<std::uint8_t>("abcdefgh\n"[i * i % 9]));
  Bytes blocks;
  while (blocks.size() < 330'000) blocks.insert(blocks.end(), lines.begin(), lines.end());
  const auto threads_seed = [](const std::vector<std::uint32_t>& marks, const Bytes& stream) {
    Bytes seed = {1, static_cast<std::uint8_t>(marks.size()), 0xFF, 0xFF, 0xFF};
    for (const std::uint32_t m : marks)
      for (int k = 0; k < 4; ++k) seed.push_back(static_cast<std::uint8_t>(m >> (8 * k)));
    seed.insert(seed.end(), stream.begin(), stream.end());
    return seed;
  };
  const Bytes several = qv::fuzz::Bzip2Stream(blocks);
  Write(out / "fuzz_bzip2_threads", "blocks", threads_seed({}, several));
  Write(out / "fuzz_bzip2_threads", "blocks_planted", threads_seed({100, 4000, 9000}, several));
  Write(out / "fuzz_bzip2_threads", "text", threads_seed({}, qv::fuzz::Bzip2Stream(text)));

  const std::uint32_t crc = qv::test::ZlibCrc32(text);
  Write(out / "fuzz_decryption", "traditional_crc",
        DecryptionSeed(0x01, 0, 0, crc, "", qv::fuzz::TraditionalEncrypt(text, static_cast<std::uint8_t>(crc >> 24))));
  Write(out / "fuzz_decryption", "traditional_time",
        DecryptionSeed(0x09, 0, 0xAB00, crc, "", qv::fuzz::TraditionalEncrypt(text, 0xAB)));
  // WinZip AES: AE-2 around stored text, AE-1 around bzip2 and Zstandard
  // streams; and those two streams unencrypted.
  Write(out / "fuzz_decryption", "aes256",
        DecryptionSeed(0x01, 1, 0, 0, qv::fuzz::WinZipAesExtra(0, 2), qv::fuzz::WinZipAes256Data(text)));
  Write(out / "fuzz_decryption", "aes256_bzip2",
        DecryptionSeed(0x01, 1, 0, crc, qv::fuzz::WinZipAesExtra(12),
                       qv::fuzz::WinZipAes256Data(qv::fuzz::Bzip2Stream(text))));
  Write(out / "fuzz_decryption", "aes256_zstd",
        DecryptionSeed(0x01, 1, 0, crc, qv::fuzz::WinZipAesExtra(93),
                       qv::fuzz::WinZipAes256Data(qv::fuzz::ZstdFrame(text))));
  Write(out / "fuzz_decryption", "bzip2", DecryptionSeed(0, 2, 0, crc, "", qv::fuzz::Bzip2Stream(text)));
  Write(out / "fuzz_decryption", "zstd", DecryptionSeed(0, 3, 0, crc, "", qv::fuzz::ZstdFrame(text)));
  return 0;
}
