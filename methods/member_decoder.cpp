// The dispatch: encryption first (refused, or taken off after its check
// bytes), then the method's decoder through an Output bound to the declared
// size, then the authentication code and the size check.
#include "methods/member_decoder.h"

#include <array>

#include "archive/zip/format.h"
#include "archive/zip/method_names.h"
#include "methods/decoders.h"
#include "methods/encryption.h"
#include "methods/traditional_decryption.h"
#include "methods/winzip_aes.h"

namespace qv::methods {

namespace {

const MethodDecoding* DecodingOf(std::uint16_t method) {
  for (const MethodDecoding& decoding : kMethodDecodings)
    if (decoding.method == method) return &decoding;
  return nullptr;
}

}  // namespace

bool MethodSupported(std::uint16_t method) { return DecodingOf(method) != nullptr; }

DecodeResult PlainData::Finish() {
  if (authenticated_ == nullptr) return {};
  if (!authenticated_->Authenticate()) return Damaged("the WinZip AES authentication code does not match");
  return {};
}

DecodeResult OpenMemberData(const MemberCoding& coding, ByteSource& archive, const std::optional<std::string>& password,
                            PlainData& data) {
  data = PlainData{};
  data.method = coding.method;
  auto cipher = std::make_unique<RangeReader>(archive, coding.data_offset, coding.compressed_size);
  const Encryption encryption = EncryptionOf(coding.flags, coding.method, coding.extra);
  switch (encryption) {
    case Encryption::kNone:
      data.reader = std::move(cipher);
      return {};
    case Encryption::kStrong:
      return {DecodeStatus::kUnsupportedEncryption, EncryptionName(encryption)};
    case Encryption::kTraditional: {
      if (!password) return {.status = DecodeStatus::kNeedPassword};
      const auto check = static_cast<std::uint8_t>((coding.flags & archive::zip::kFlagDescriptor) != 0 ? coding.dos_time >> 8 : coding.crc >> 24);
      bool truncated = false;
      data.reader = OpenTraditionalDecryption(std::move(cipher), *password, check, truncated);
      if (truncated) return Damaged("the encryption header ends early");
      if (!data.reader) return {.status = DecodeStatus::kWrongPassword};
      return {};
    }
    case Encryption::kWinZipAes: {
      const auto field = FindWinZipAesField(coding.extra);
      if (!field) return Damaged("WinZip AES without a valid 0x9901 field");
      data.method = field->real_method;
      data.crc_applies = field->version == 1;
      if (!password) return {.status = DecodeStatus::kNeedPassword};
      std::unique_ptr<AuthenticatedReader> reader;
      switch (OpenWinZipAesDecryption(std::move(cipher), coding.compressed_size, field->strength, *password, reader)) {
        case AesOpen::kOk:
          data.authenticated_ = reader.get();
          data.reader = std::move(reader);
          return {};
        case AesOpen::kTruncated:
          return Damaged("the WinZip AES data ends early");
        case AesOpen::kWrongPassword:
          return {.status = DecodeStatus::kWrongPassword};
        case AesOpen::kCryptoFailure:
          return Damaged("libcrypto failed");
      }
    }
  }
  return {DecodeStatus::kUnsupportedEncryption, "unknown encryption"};
}

DecodeResult DecodeMember(const MemberCoding& coding, ByteSource& archive, ByteSink& sink,
                          const std::optional<std::string>& password, unsigned threads) {
  const Encryption encryption = EncryptionOf(coding.flags, coding.method, coding.extra);
  // An unsupported method is said before any password is asked for.
  std::uint16_t method = coding.method;
  if (encryption == Encryption::kWinZipAes) {
    const auto field = FindWinZipAesField(coding.extra);
    if (!field) return Damaged("WinZip AES without a valid 0x9901 field");
    method = field->real_method;
  }
  if (encryption != Encryption::kStrong && !MethodSupported(method)) {
    return {.status = DecodeStatus::kUnsupportedMethod, .detail = archive::zip::MethodName(method), .method = coding.method};
  }

  PlainData data;
  DecodeResult opened = OpenMemberData(coding, archive, password, data);
  if (!opened.ok()) return opened;

  Output out(sink, coding.uncompressed_size);
  Reader& in = *data.reader;
  const MethodDecoding* decoding = DecodingOf(data.method);
  const bool on_threads = decoding && decoding->decode_on_threads && threads > 1 &&
                          encryption == Encryption::kNone &&
                          (coding.compressed_size >= kSmallestMemberOnThreads ||
                           (coding.uncompressed_size != kSizeUnknown && coding.uncompressed_size >= kSmallestMemberOnThreads));
  const ReaderOpener reopen = [&] {
    return std::make_unique<RangeReader>(archive, coding.data_offset, coding.compressed_size);
  };
  DecodeResult result = on_threads ? decoding->decode_on_threads(in, reopen, out, threads)
                        : decoding ? decoding->decode(in, out)
                                   : DecodeResult{DecodeStatus::kUnsupportedMethod, archive::zip::MethodName(data.method)};
  if (result.ok()) result = data.Finish();
  if (result.ok() && out.limit_known() && out.written() < out.limit()) result.status = DecodeStatus::kTooLittleData;
  if (result.status == DecodeStatus::kUnsupportedMethod) result.method = coding.method;
  result.crc_applies = data.crc_applies;
  return result;
}

}  // namespace qv::methods
