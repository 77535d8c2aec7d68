// What became of one member's data: decoded whole, or why not, as a status
// with the facts a message is made from (how the data fails, the method
// refused, the errno of a refused write). qv_methods' DecodeMember returns
// it, and so does qvtool's member decoder, which adds the statuses only it
// can tell (the archive cut short or unreadable, the CRC). Callers decide
// on the status, never on words: DecodeWords gives this library's short
// account, qvtool makes its own sentences from the same fields.
#pragma once

#include <cstdint>
#include <string>

namespace qv::methods {

enum class DecodeStatus {
  kOk,
  kUnsupportedMethod,      // `method`; `detail` names it, or the form of it that is refused
  kUnsupportedEncryption,  // `detail` names the encryption (PKWARE strong encryption)
  kNeedPassword,           // encrypted, and no password was given: nothing was written
  kWrongPassword,          // the check bytes refuse the password: nothing was written
  kDamaged,                // the data does not decode; `detail` says how and where, when known
  kArchiveCut,             // the archive file ends before the member's packed data does
  kReadFailed,             // the archive cannot be read inside the member's packed data
  kWriteFailed,            // the sink refused bytes; `error_number` says why, when the sink told
  kTooMuchData,            // more than the declared size (the output stops at it): a size lie
  kTooLittleData,          // fewer than the declared size
  kCrcMismatch,
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  std::string detail{};       // what the status says it holds (the decoder's words), else empty
  std::uint16_t method = 0;   // kUnsupportedMethod: the member's method as its headers give it
  int error_number = 0;       // kWriteFailed: the sink's errno value
  bool crc_applies = true;    // false for WinZip AE-2, which stores no CRC (its authentication code checks instead)
  // Set by qvtool's member decoder: the member is encrypted and its
  // password passed no more than the check bytes (one wrong password in 256 does under traditional
  // encryption, one in 65 536 under WinZip AES): damage, a short output or
  // a CRC mismatch may as well mean a wrong password.
  bool password_in_doubt = false;

  bool ok() const { return status == DecodeStatus::kOk; }
};

// The library's account of a result: `detail` where the decoder gave one,
// else "more data than the declared size", "wrong password", ...
std::string DecodeWords(const DecodeResult& result);

}  // namespace qv::methods
