// Writes the seeds of fuzz_reduce, fuzz_ppmd and fuzz_decryption into
// <folder>/<target>/: reduce streams of sample text and bytes at every
// factor (by the tests' encoder); PPMd headers of several orders, memory
// sizes and both restoration methods before varied bytes (nothing here
// encodes PPMd, and any bytes drive its model); members under traditional
// encryption and WinZip AES with the fuzz targets' password, so that
// fuzzing starts past the check bytes.
#include <openssl/evp.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "methods/traditional_decryption.h"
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

// Traditional encryption of `plain` behind a 12-byte header whose last byte
// is `check`. The keys only decrypt: a copy decrypting 0 yields the next
// keystream byte, and decrypting the cipher byte steps the keys by the plain one.
Bytes TraditionalEncrypt(const Bytes& plain, std::uint8_t check) {
  qv::methods::TraditionalKeys keys("pw");
  Bytes message(12, 0x5A);
  message[11] = check;
  message.insert(message.end(), plain.begin(), plain.end());
  Bytes out;
  for (std::uint8_t p : message) {
    qv::methods::TraditionalKeys probe = keys;
    const auto cipher = static_cast<std::uint8_t>(p ^ probe.Decrypt(0));
    keys.Decrypt(cipher);
    out.push_back(cipher);
  }
  return out;
}

// A WinZip AES-256 member whose salt and verifier match "pw"; the data and
// the code after them are arbitrary.
Bytes AesSeedData(const Bytes& tail) {
  Bytes salt(16, 0x33);
  unsigned char derived[66];
  PKCS5_PBKDF2_HMAC_SHA1("pw", 2, salt.data(), 16, 1000, sizeof derived, derived);
  Bytes data = salt;
  data.push_back(derived[64]);
  data.push_back(derived[65]);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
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

  const std::uint32_t crc = qv::test::ZlibCrc32(text);
  Write(out / "fuzz_decryption", "traditional_crc",
        DecryptionSeed(0x01, 0, 0, crc, "", TraditionalEncrypt(text, static_cast<std::uint8_t>(crc >> 24))));
  Write(out / "fuzz_decryption", "traditional_time",
        DecryptionSeed(0x09, 0, 0xAB00, crc, "", TraditionalEncrypt(text, 0xAB)));
  const std::string aes_field("\x01\x99\x07\x00\x02\x00" "AE\x03\x00\x00", 11);
  Bytes tail = text;
  tail.insert(tail.end(), 10, 0);
  Write(out / "fuzz_decryption", "aes256", DecryptionSeed(0x01, 1, 0, 0, aes_field, AesSeedData(tail)));
  return 0;
}
