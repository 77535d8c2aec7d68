// WinZip AES decryption (method 99). The data is: salt (8, 12 or 16 bytes
// for 128-, 192-, 256-bit keys), a 2-byte password verifier, the encrypted
// data, a 10-byte authentication code. PBKDF2-HMAC-SHA1 (1000 iterations)
// over the password and salt gives the AES key, the HMAC key and the
// verifier; the data is AES in CTR mode with a little-endian 128-bit counter
// starting at 1; the code is HMAC-SHA1 over the encrypted data, cut to its
// first 10 bytes. Through OpenSSL's libcrypto.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "methods/byte_streams.h"

namespace qv::methods {

class AuthenticatedReader : public Reader {
 public:
  // Reads what is left of the data and compares the authentication code;
  // true when it matches.
  virtual bool Authenticate() = 0;
};

enum class AesOpen { kOk, kTruncated, kWrongPassword, kCryptoFailure };

// `cipher` holds the member's whole data (`data_size` bytes: salt to code).
// On kOk, `reader` gives the decrypted data.
AesOpen OpenWinZipAesDecryption(std::unique_ptr<Reader> cipher, std::uint64_t data_size, std::uint8_t strength,
                                std::string_view password, std::unique_ptr<AuthenticatedReader>& reader);

}  // namespace qv::methods
