// The library's words for each status.
#include "methods/decode_result.h"

namespace qv::methods {

std::string DecodeWords(const DecodeResult& result) {
  if (!result.detail.empty()) return result.detail;
  switch (result.status) {
    case DecodeStatus::kOk: return "decoded";
    case DecodeStatus::kUnsupportedMethod: return "method " + std::to_string(result.method);
    case DecodeStatus::kUnsupportedEncryption: return "an unknown encryption";
    case DecodeStatus::kNeedPassword: return "a password is needed";
    case DecodeStatus::kWrongPassword: return "wrong password";
    case DecodeStatus::kDamaged: return "the data does not decode";
    case DecodeStatus::kArchiveCut: return "the archive ends inside the member's data";
    case DecodeStatus::kReadFailed: return "the archive cannot be read inside the member's data";
    case DecodeStatus::kWriteFailed: return "the output could not be written";
    case DecodeStatus::kTooMuchData: return "more data than the declared size";
    case DecodeStatus::kTooLittleData: return "less data than the declared size";
    case DecodeStatus::kCrcMismatch: return "CRC mismatch";
  }
  return "failed";
}

}  // namespace qv::methods
