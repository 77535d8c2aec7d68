// The methods decoded by libraries (bzip2, LZMA, XZ, Zstandard) on arbitrary
// bytes, through our wrappers: byte 0 picks the method, byte 1 holds flag
// bits 1 to 3 (bit 1: an LZMA end marker; the encryption bits 0 and 6 are
// fuzz_decryption's), bytes 2 to 4 the declared size
// (0xFFFFFF: unknown, as with a data descriptor), the rest the member's data.
// The decoder ends ok or damaged, never writes past a declared size, and
// with a known size an ok result wrote exactly that much.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "fuzz/counting_sink.h"
#include "methods/member_decoder.h"

namespace {

constexpr std::uint16_t kMethods[] = {12, 14, 95, 93};
constexpr std::uint32_t kUnknownSize = 0xFFFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  qv::methods::MemberCoding coding;
  coding.method = kMethods[data[0] % std::size(kMethods)];
  coding.flags = data[1] & 0x0E;
  const std::uint32_t declared = data[2] | data[3] << 8 | std::uint32_t{data[4]} << 16;
  if (declared != kUnknownSize) coding.uncompressed_size = declared;
  coding.data_offset = 5;
  coding.compressed_size = size - 5;
  qv::methods::MemorySource source(std::span(data, size));
  qv::fuzz::CountingSink sink;
  const auto result = qv::methods::DecodeMember(coding, source, sink);
  using qv::methods::DecodeStatus;
  if (result.status != DecodeStatus::kOk && result.status != DecodeStatus::kDamaged &&
      result.status != DecodeStatus::kTooMuchData && result.status != DecodeStatus::kTooLittleData) {
    std::abort();
  }
  if (declared != kUnknownSize && sink.written > declared) std::abort();
  if (declared != kUnknownSize && result.ok() && sink.written != declared) std::abort();
  return 0;
}
