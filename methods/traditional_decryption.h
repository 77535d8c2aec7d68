// Traditional PKWARE encryption: three 32-bit keys stepped by CRC-32 over
// the password and then over every plain byte; each data byte is XORed with
// a byte derived from key 2. The data starts with a 12-byte header whose
// last decrypted byte is the check byte: the CRC's high byte, or with flag
// bit 3 (sizes and CRC in a data descriptor) the high byte of the DOS time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "methods/byte_streams.h"

namespace qv::methods {

class TraditionalKeys {
 public:
  explicit TraditionalKeys(std::string_view password);
  std::uint8_t Decrypt(std::uint8_t cipher);

 private:
  void Update(std::uint8_t plain);
  std::uint32_t key0_ = 0x12345678u;
  std::uint32_t key1_ = 0x23456789u;
  std::uint32_t key2_ = 0x34567890u;
};

inline constexpr std::size_t kTraditionalHeaderSize = 12;

// Reads and decrypts the header from `cipher`; nullptr when the stream is
// shorter than the header (`truncated` set) or the check byte rejects the
// password. Otherwise a reader of the rest, decrypted.
std::unique_ptr<Reader> OpenTraditionalDecryption(std::unique_ptr<Reader> cipher, std::string_view password,
                                                  std::uint8_t check_byte, bool& truncated);

}  // namespace qv::methods
