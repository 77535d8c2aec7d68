// Traditional PKWARE decryption. The key schedule is the APPNOTE's: key 0
// and key 2 are stepped by the reflected CRC-32 table, key 1 by a linear
// congruence (multiplier 134775813) over key 0's low byte.
#include "methods/traditional_decryption.h"

#include <zlib.h>

namespace qv::methods {

namespace {

const z_crc_t* const kCrcTable = get_crc_table();

std::uint32_t CrcStep(std::uint32_t crc, std::uint8_t byte) {
  return static_cast<std::uint32_t>(kCrcTable[(crc ^ byte) & 0xFFu]) ^ (crc >> 8);
}

class TraditionalReader final : public Reader {
 public:
  TraditionalReader(std::unique_ptr<Reader> cipher, TraditionalKeys keys)
      : cipher_(std::move(cipher)), keys_(keys) {}
  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t n = cipher_->Read(out);
    for (std::size_t i = 0; i < n; ++i) out[i] = keys_.Decrypt(out[i]);
    return n;
  }
  bool truncated() const override { return cipher_->truncated(); }

 private:
  std::unique_ptr<Reader> cipher_;
  TraditionalKeys keys_;
};

}  // namespace

TraditionalKeys::TraditionalKeys(std::string_view password) {
  for (char c : password) Update(static_cast<std::uint8_t>(c));
}

void TraditionalKeys::Update(std::uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFFu)) * 134775813u + 1u;
  key2_ = CrcStep(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::uint8_t TraditionalKeys::Decrypt(std::uint8_t cipher) {
  // The keystream byte: bits 8-15 of t * (t ^ 1), t = key 2's low 16 bits
  // with bit 1 set.
  const std::uint16_t t = static_cast<std::uint16_t>(key2_ | 2u);
  const auto plain = static_cast<std::uint8_t>(cipher ^ static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8));
  Update(plain);
  return plain;
}

std::unique_ptr<Reader> OpenTraditionalDecryption(std::unique_ptr<Reader> cipher, std::string_view password,
                                                  std::uint8_t check_byte, bool& truncated) {
  std::array<std::uint8_t, kTraditionalHeaderSize> header{};
  truncated = ReadFully(*cipher, header) < header.size();
  if (truncated) return nullptr;
  TraditionalKeys keys(password);
  std::uint8_t last = 0;
  for (std::uint8_t byte : header) last = keys.Decrypt(byte);
  if (last != check_byte) return nullptr;
  return std::make_unique<TraditionalReader>(std::move(cipher), keys);
}

}  // namespace qv::methods
