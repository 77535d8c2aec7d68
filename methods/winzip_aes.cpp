// WinZip AES through libcrypto: PKCS5_PBKDF2_HMAC_SHA1 for the keys, AES in
// ECB mode over counter blocks for the keystream (OpenSSL's CTR mode counts
// big-endian, WinZip little-endian), EVP_MAC HMAC-SHA1 for the code.
#include "methods/winzip_aes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace qv::methods {

namespace {

constexpr int kIterations = 1000;
constexpr std::size_t kVerifierSize = 2;
constexpr std::size_t kCodeSize = 10;
constexpr std::size_t kBlock = 16;
// Keystream made per AES call: 4096 counter blocks.
constexpr std::size_t kKeystreamSize = 4096 * kBlock;

// data[0..n) ^= key[0..n), eight bytes at a time.
void XorInto(std::uint8_t* data, const std::uint8_t* key, std::size_t n) {
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, data + k, 8);
    std::memcpy(&b, key + k, 8);
    a ^= b;
    std::memcpy(data + k, &a, 8);
  }
  for (; k < n; ++k) data[k] ^= key[k];
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacDeleter {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

class AesReader final : public AuthenticatedReader {
 public:
  AesReader(std::unique_ptr<Reader> cipher, std::uint64_t encrypted_size, std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> aes,
            std::unique_ptr<EVP_MAC_CTX, MacDeleter> mac)
      : cipher_(std::move(cipher)), left_(encrypted_size), aes_(std::move(aes)), mac_(std::move(mac)),
        counters_(kKeystreamSize), keystream_(kKeystreamSize) {}

  std::size_t Read(std::span<std::uint8_t> out) override {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    const std::size_t n = cipher_->Read(out.first(want));
    left_ -= n;
    if (n > 0 && EVP_MAC_update(mac_.get(), out.data(), n) != 1) failed_ = true;
    for (std::size_t i = 0; i < n;) {
      if (keystream_pos_ == keystream_end_ && !MakeKeystream()) failed_ = true;
      const std::size_t m = std::min(n - i, keystream_end_ - keystream_pos_);
      XorInto(out.data() + i, keystream_.data() + keystream_pos_, m);
      i += m;
      keystream_pos_ += m;
    }
    return n;
  }
  bool truncated() const override { return cipher_->truncated(); }

  bool Authenticate() override {
    std::array<std::uint8_t, 4096> rest{};
    while (left_ > 0 && Read(rest) > 0) {
    }
    std::array<std::uint8_t, kCodeSize> stored{};
    if (left_ > 0 || ReadFully(*cipher_, stored) != stored.size() || failed_) return false;
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> computed{};
    std::size_t computed_size = 0;
    if (EVP_MAC_final(mac_.get(), computed.data(), &computed_size, computed.size()) != 1 || computed_size < kCodeSize) {
      return false;
    }
    return std::memcmp(computed.data(), stored.data(), kCodeSize) == 0;
  }

 private:
  bool MakeKeystream() {
    // Only each block's low 8 bytes change; the high 8 stay zero.
    for (std::size_t b = 0; b < kKeystreamSize / kBlock; ++b) {
      ++counter_;
      std::uint8_t* block = counters_.data() + b * kBlock;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(block, &counter_, 8);
      } else {
        for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
      }
    }
    int produced = 0;
    const bool ok = EVP_EncryptUpdate(aes_.get(), keystream_.data(), &produced, counters_.data(),
                                      static_cast<int>(kKeystreamSize)) == 1 &&
                    produced == static_cast<int>(kKeystreamSize);
    // A failure still yields a keystream (of zeros) so reading goes on; the
    // authentication then fails.
    if (!ok) std::fill(keystream_.begin(), keystream_.end(), 0);
    keystream_pos_ = 0;
    keystream_end_ = kKeystreamSize;
    return ok;
  }

  std::unique_ptr<Reader> cipher_;
  std::uint64_t left_;
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> aes_;
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> mac_;
  // A 64-bit block count covers 2^68 bytes: the high half of the 128-bit
  // counter stays zero for any member.
  std::uint64_t counter_ = 0;
  std::vector<std::uint8_t> counters_;
  std::vector<std::uint8_t> keystream_;
  std::size_t keystream_pos_ = 0;
  std::size_t keystream_end_ = 0;
  bool failed_ = false;
};

const EVP_CIPHER* EcbCipher(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    default:
      return EVP_aes_256_ecb();
  }
}

}  // namespace

AesOpen OpenWinZipAesDecryption(std::unique_ptr<Reader> cipher, std::uint64_t data_size, std::uint8_t strength,
                                std::string_view password, std::unique_ptr<AuthenticatedReader>& reader) {
  const std::size_t key_size = 8u + 8u * strength;  // 16, 24, 32
  const std::size_t salt_size = key_size / 2;
  if (data_size < salt_size + kVerifierSize + kCodeSize) return AesOpen::kTruncated;

  std::array<std::uint8_t, 16 + kVerifierSize> head{};
  if (ReadFully(*cipher, std::span(head.data(), salt_size + kVerifierSize)) != salt_size + kVerifierSize) {
    return AesOpen::kTruncated;
  }
  // PBKDF2 output: AES key, HMAC key, verifier.
  std::array<std::uint8_t, 2 * 32 + kVerifierSize> derived{};
  const std::size_t derived_size = 2 * key_size + kVerifierSize;
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), head.data(), static_cast<int>(salt_size),
                             kIterations, static_cast<int>(derived_size), derived.data()) != 1) {
    return AesOpen::kCryptoFailure;
  }
  if (std::memcmp(derived.data() + 2 * key_size, head.data() + salt_size, kVerifierSize) != 0) {
    return AesOpen::kWrongPassword;
  }

  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> aes(EVP_CIPHER_CTX_new());
  if (!aes || EVP_EncryptInit_ex(aes.get(), EcbCipher(key_size), nullptr, derived.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(aes.get(), 0) != 1) {
    return AesOpen::kCryptoFailure;
  }
  EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> mac(hmac ? EVP_MAC_CTX_new(hmac) : nullptr);
  EVP_MAC_free(hmac);
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
  if (!mac || EVP_MAC_init(mac.get(), derived.data() + key_size, key_size, params) != 1) return AesOpen::kCryptoFailure;

  const std::uint64_t encrypted_size = data_size - salt_size - kVerifierSize - kCodeSize;
  reader = std::make_unique<AesReader>(std::move(cipher), encrypted_size, std::move(aes), std::move(mac));
  return AesOpen::kOk;
}

}  // namespace qv::methods
