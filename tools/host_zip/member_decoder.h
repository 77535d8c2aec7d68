// One member's decoding: the compressed bytes in, the uncompressed bytes
// out to a sink, through one dispatch on the method. The decoders are the
// project's (stored, shrunk, imploded, deflated); the CRC and the size
// limit are kept here, so whatever writes the output (a file, a buffer
// for output in archive order) sees neither.
//
// No more than `declared_size` bytes reach the sink: data that would give
// more stops at once (kTooMuchData), data that gives fewer is kSizeDiffers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/files.h"

namespace qv::host_zip {

// Where the uncompressed bytes go; false fails the member (kWriteFailed)
// and `error_number` tells why (an errno value).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  int error_number = 0;
};

struct CompressedInput {
  platform::File* archive = nullptr;  // read from `offset` on
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general purpose flags (the decoders read bits 1 and 2)
};

enum class DecodeStatus {
  kOk,
  kUnsupportedMethod,
  kMalformed,     // the compressed data is damaged
  kTruncated,     // it ends before the member does
  kWriteFailed,   // the sink refused the bytes
  kTooMuchData,   // more than the declared size
  kSizeDiffers,   // fewer than the declared size
  kCrcMismatch,
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  std::uint64_t bytes = 0;  // given to the sink
  std::uint32_t crc = 0;    // CRC-32 of those bytes
};

bool MethodSupported(std::uint16_t method);

// Decodes into `sink` and checks the size and `expected_crc`.
DecodeResult DecodeMember(const CompressedInput& input, std::uint64_t declared_size, std::uint32_t expected_crc,
                          OutputSink& sink);

// The status in words: "CRC mismatch: the extracted data is damaged", ...
std::string DecodeStatusWords(DecodeStatus status, std::uint16_t method);

}  // namespace qv::host_zip
