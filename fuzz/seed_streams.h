// Valid members of the library-backed methods and encryptions, made by the
// libraries themselves, for the seed generators: fuzzing that starts from a
// stream a decoder accepts reaches its inner paths (every bzip2 block, the
// LZMA and XZ filters, a Zstandard frame, a WinZip AES member's decryption
// and authentication), where arbitrary bytes stop at the first check.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "methods/traditional_decryption.h"

namespace qv::fuzz {

using SeedBytes = std::vector<std::uint8_t>;

// The password every fuzz target decrypts with.
inline constexpr std::string_view kSeedPassword = "pw";

inline SeedBytes Bzip2Stream(const SeedBytes& data, int block_size_100k = 1) {
  SeedBytes out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                               reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data())),
                               static_cast<unsigned>(data.size()), block_size_100k, 0, 0) != BZ_OK) {
    std::abort();
  }
  out.resize(size);
  return out;
}

inline SeedBytes ZstdFrame(const SeedBytes& data, int level = 3) {
  SeedBytes out(ZSTD_compressBound(data.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
  if (ZSTD_isError(n)) std::abort();
  out.resize(n);
  return out;
}

inline SeedBytes XzStream(const SeedBytes& data) {
  SeedBytes out(lzma_stream_buffer_bound(data.size()));
  std::size_t n = 0;
  if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC32, nullptr, data.data(), data.size(), out.data(), &n, out.size()) !=
      LZMA_OK) {
    std::abort();
  }
  out.resize(n);
  return out;
}

// Method 14 as a ZIP member stores it: LZMA SDK version (2), properties
// size (2, always 5), the 5 properties bytes, then raw LZMA1 data, with an
// end marker when `end_marker` (flag bit 1).
inline SeedBytes ZipLzmaData(const SeedBytes& data, bool end_marker) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 1)) std::abort();
  options.dict_size = 1 << 16;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (!end_marker) {
    options.ext_flags = 0;
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options.ext_size_low = static_cast<std::uint32_t>(data.size());
    options.ext_size_high = 0;
  }
  SeedBytes out = {9, 20, 5, 0, 0, 0, 0, 0, 0};
  std::uint32_t props_size = 0;
  lzma_filter props_filter = {LZMA_FILTER_LZMA1, &options};
  if (lzma_properties_size(&props_size, &props_filter) != LZMA_OK || props_size != 5 ||
      lzma_properties_encode(&props_filter, out.data() + 4) != LZMA_OK) {
    std::abort();
  }
  SeedBytes raw(data.size() + data.size() / 2 + 1024);
  std::size_t n = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), raw.data(), &n, raw.size()) != LZMA_OK) {
    // liblzma without LZMA1EXT encoding: the end marker form, which decodes
    // as well (writers set flag bit 1 loosely).
    filters[0].id = LZMA_FILTER_LZMA1;
    n = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), raw.data(), &n, raw.size()) != LZMA_OK) {
      std::abort();
    }
  }
  out.insert(out.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

// Traditional encryption of `plain` behind a 12-byte header whose last byte
// is `check`. The keys only decrypt: a copy decrypting 0 yields the next
// keystream byte, and decrypting the cipher byte steps the keys by the plain one.
inline SeedBytes TraditionalEncrypt(const SeedBytes& plain, std::uint8_t check) {
  methods::TraditionalKeys keys(kSeedPassword);
  SeedBytes message(12, 0x5A);
  message[11] = check;
  message.insert(message.end(), plain.begin(), plain.end());
  SeedBytes out;
  for (std::uint8_t p : message) {
    methods::TraditionalKeys probe = keys;
    const auto cipher = static_cast<std::uint8_t>(p ^ probe.Decrypt(0));
    keys.Decrypt(cipher);
    out.push_back(cipher);
  }
  return out;
}

// A WinZip AES-256 member's data: salt, password verifier, the payload
// encrypted (AES-CTR with a little-endian counter from 1), and the first 10
// bytes of the HMAC-SHA1 of the encrypted payload.
inline SeedBytes WinZipAes256Data(const SeedBytes& payload) {
  const SeedBytes salt(16, 0x33);
  unsigned char derived[66];
  PKCS5_PBKDF2_HMAC_SHA1(kSeedPassword.data(), static_cast<int>(kSeedPassword.size()), salt.data(), 16, 1000,
                         sizeof derived, derived);
  SeedBytes encrypted = payload;
  EVP_CIPHER_CTX* aes = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(aes, EVP_aes_256_ecb(), nullptr, derived, nullptr);
  EVP_CIPHER_CTX_set_padding(aes, 0);
  for (std::size_t block = 0; block * 16 < encrypted.size(); ++block) {
    std::uint8_t counter[16] = {}, key[16];
    std::uint64_t value = block + 1;
    for (int i = 0; i < 8; ++i) counter[i] = static_cast<std::uint8_t>(value >> (8 * i));
    int len = 0;
    EVP_EncryptUpdate(aes, key, &len, counter, 16);
    for (std::size_t i = 0; i < 16 && block * 16 + i < encrypted.size(); ++i) encrypted[block * 16 + i] ^= key[i];
  }
  EVP_CIPHER_CTX_free(aes);
  unsigned char code[20];
  unsigned code_size = 0;
  HMAC(EVP_sha1(), derived + 32, 32, encrypted.data(), encrypted.size(), code, &code_size);
  SeedBytes out = salt;
  out.push_back(derived[64]);
  out.push_back(derived[65]);
  out.insert(out.end(), encrypted.begin(), encrypted.end());
  out.insert(out.end(), code, code + 10);
  return out;
}

// The 0x9901 extra field of a WinZip AES-256 member: vendor version 1 (AE-1,
// CRC kept) or 2 (AE-2), "AE", strength 3, and the real method.
inline std::string WinZipAesExtra(std::uint16_t real_method, std::uint16_t vendor_version = 1) {
  const char field[11] = {'\x01', '\x99', 7, 0, static_cast<char>(vendor_version), 0, 'A', 'E', 3,
                          static_cast<char>(real_method & 0xFF), static_cast<char>(real_method >> 8)};
  return std::string(field, sizeof field);
}

}  // namespace qv::fuzz
