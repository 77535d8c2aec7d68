// Reduce on arbitrary bytes: byte 0 picks the factor (1 to 4), bytes 1 to 3
// the declared size (below 16 MiB), the rest is the stream. Whatever the
// bytes, the decoder ends ok or damaged and never writes past the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/counting_sink.h"
#include "methods/member_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  qv::methods::MemberCoding coding;
  coding.method = static_cast<std::uint16_t>(2 + data[0] % 4);
  coding.uncompressed_size = data[1] | data[2] << 8 | std::uint32_t{data[3]} << 16;
  coding.data_offset = 4;
  coding.compressed_size = size - 4;
  qv::methods::MemorySource source(std::span(data, size));
  qv::fuzz::CountingSink sink;
  const auto result = qv::methods::DecodeMember(coding, source, sink);
  if (sink.written > coding.uncompressed_size) std::abort();
  using qv::methods::DecodeStatus;
  if (result.status != DecodeStatus::kOk && result.status != DecodeStatus::kDamaged &&
      result.status != DecodeStatus::kTooMuchData && result.status != DecodeStatus::kTooLittleData) {
    std::abort();
  }
  if (result.ok() && sink.written != coding.uncompressed_size) std::abort();
  return 0;
}
