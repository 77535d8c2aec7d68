// PPMd (method 98) on arbitrary bytes: bytes 0 to 2 give the declared size
// (below 1 MiB, so one input decodes in bounded time), the rest is the
// member's data, its 2-byte header (order, memory, restoration) included.
// Arbitrary data drives the model as far as real data does: every symbol
// the range decoder picks is one the model knows. The decoder must end ok,
// damaged or unsupported (restoration method 2), never past the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/counting_sink.h"
#include "methods/member_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  qv::methods::MemberCoding coding;
  coding.method = 98;
  coding.uncompressed_size = (data[0] | data[1] << 8 | std::uint32_t{data[2]} << 16) & 0xFFFFFu;
  coding.data_offset = 3;
  coding.compressed_size = size - 3;
  qv::methods::MemorySource source(std::span(data, size));
  qv::fuzz::CountingSink sink;
  const auto result = qv::methods::DecodeMember(coding, source, sink);
  using qv::methods::DecodeStatus;
  if (sink.written > coding.uncompressed_size) std::abort();
  if (result.status != DecodeStatus::kOk && result.status != DecodeStatus::kDamaged &&
      result.status != DecodeStatus::kTooMuchData && result.status != DecodeStatus::kTooLittleData &&
      result.status != DecodeStatus::kUnsupportedMethod) {
    std::abort();
  }
  if (result.ok() && sink.written != coding.uncompressed_size) std::abort();
  return 0;
}
