// One member's decoding: the compressed bytes in, the uncompressed bytes
// out to a sink, through one dispatch on the method and the encryption.
// The project's decoders take stored, shrunk, imploded and deflated data
// (also under encryption, decrypted by qv_methods); qv_methods takes every
// other method it knows (reduce, bzip2, LZMA, Zstandard, XZ, PPMd) and
// every encrypted member. The CRC and the size limit are kept here, so
// whatever writes the output (a file, standard output, nothing for a test)
// sees neither.
//
// No more than `declared_size` bytes reach the sink: data that would give
// more stops at once (kTooMuchData), data that gives fewer is kTooLittleData.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "methods/decode_result.h"
#include "platform/files.h"
#include "qvtool/extract/archive_model.h"

namespace qv::host_zip {

// Where the uncompressed bytes go; false fails the member (kWriteFailed)
// and `error_number` tells why (an errno value, which the result carries).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  int error_number = 0;
};

// The password for encrypted members, asked for only when one is met
// (nullopt: none given).
using PasswordSource = std::function<std::optional<std::string>()>;

struct CompressedInput {
  platform::File* archive = nullptr;  // read from `offset` on
  std::uint64_t offset = 0;
  std::uint64_t size = 0;             // every byte of the data, encryption headers included
  std::uint16_t method = 0;
  std::uint16_t flags = 0;            // general purpose flags (the decoders read bits 1 and 2)
  std::uint16_t dos_time = 0;         // the check byte of traditional encryption under flag bit 3
  std::span<const std::uint8_t> extra;  // holds the WinZip AES field (0x9901)
  unsigned threads = 1;               // the most the decoder may spend on this member alone
};

// qvtool's report of one member's data is qv_methods' result, with the
// statuses only this side can tell (kArchiveCut, kReadFailed, kCrcMismatch)
// and `password_in_doubt` for an encrypted member whose data then fails.
using methods::DecodeResult;
using methods::DecodeStatus;

// True when the member's method (a WinZip AES member's real method) can be
// decoded; PKWARE strong encryption is refused by DecodeMember itself.
bool MethodSupported(std::uint16_t method, std::span<const std::uint8_t> extra = {});

// The method as list shows it: "stored", "deflated", "bzip2", "LZMA", ...;
// for a WinZip AES member (99) the method under the encryption.
std::string MethodWords(std::uint16_t method, std::span<const std::uint8_t> extra = {});
// The member's encryption as list -v shows it: "-", "ZipCrypto" (traditional
// PKWARE), "AES-128", "AES-192", "AES-256", "strong" (PKWARE's).
std::string EncryptionWords(const Member& m);

// How a large deflated member is decoded on several threads
// (parallel_inflate.h): the same bytes, result and CRC as on one.
struct InflateSplit {
  unsigned threads = 1;                                  // 1 or 2: on the calling thread alone
  std::uint64_t piece_bytes = std::uint64_t{512} << 10;  // packed bytes a piece
  std::uint64_t least_packed = std::uint64_t{8} << 20;  // smaller members: on one thread
};

// Decodes into `sink` and checks the size and `expected_crc` (not for a
// WinZip AE-2 member, whose authentication code checks it instead).
DecodeResult DecodeMember(const CompressedInput& input, std::uint64_t declared_size, std::uint32_t expected_crc,
                          OutputSink& sink, const PasswordSource& password = {}, const InflateSplit& split = {});
// The same for a member of the model read from `archive_file`.
DecodeResult DecodeMember(const Member& m, platform::File& archive_file, OutputSink& sink,
                          const PasswordSource& password, const InflateSplit& split = {});

// For an encrypted member, whether the password passes its check bytes
// (asked for here when needed), before anything is created for it; kOk for
// any other member. Strong encryption is refused here too.
DecodeResult CheckPassword(const Member& m, platform::File& archive_file, const PasswordSource& password);

// The result in qvtool's words: "CRC mismatch: the extracted data is
// damaged", "wrong password", "wrong password or damaged data (CRC
// mismatch)", "unsupported: PKWARE strong encryption", "cannot write the
// file: disk full", ...
std::string DecodeStatusWords(const DecodeResult& result);

}  // namespace qv::host_zip
