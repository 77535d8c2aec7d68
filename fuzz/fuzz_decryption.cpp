// The decryption front on arbitrary bytes, with the password "pw": byte 0
// is the flags' low byte, byte 1 picks the method (stored, WinZip AES,
// bzip2, Zstandard, reduce), bytes 2-3 the DOS time, 4-7 the CRC, 8 the
// length of the extra field that follows; the rest is the member's data.
// Whatever the bytes, the result is one of the documented outcomes, a wrong
// password or a missing one writes nothing, and nothing passes the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/counting_sink.h"
#include "methods/member_decoder.h"

namespace {

constexpr std::uint16_t kMethods[] = {0, 99, 12, 93, 3};
constexpr std::uint64_t kDeclaredSize = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9 || size < 9u + data[8]) return 0;
  qv::methods::MemberCoding coding;
  coding.flags = data[0];
  coding.method = kMethods[data[1] % std::size(kMethods)];
  coding.dos_time = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  coding.crc = data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t{data[7]} << 24;
  coding.extra = std::span(data + 9, data[8]);
  coding.data_offset = 9u + data[8];
  coding.compressed_size = size - coding.data_offset;
  coding.uncompressed_size = kDeclaredSize;
  qv::methods::MemorySource source(std::span(data, size));
  qv::fuzz::CountingSink sink;
  const auto result = qv::methods::DecodeMember(coding, source, sink, std::string("pw"));
  using qv::methods::DecodeStatus;
  if (sink.written > kDeclaredSize) std::abort();
  if ((result.status == DecodeStatus::kWrongPassword || result.status == DecodeStatus::kNeedPassword) && sink.written != 0) {
    std::abort();
  }
  if (result.status == DecodeStatus::kWriteFailed) std::abort();
  return 0;
}
