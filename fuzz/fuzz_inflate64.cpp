// Fuzz target: Inflate64 (Deflate64) on arbitrary bytes as a member's data,
// with the 64 KiB window it needs.
#include "decode_member.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::DecodeMember(qv::archive::Inflate64, {data, size}, static_cast<std::int64_t>(size), qv::archive::kUnknownSize,
                         0, qv::archive::kDeflate64WindowSize);
  return 0;
}
