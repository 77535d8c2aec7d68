// A deflated member's data decoded through qvtool's dispatch with a given
// split over threads, every byte the sink is given kept: what the test of
// the decoding on several threads and its fuzz target compare with the
// same member decoded on one thread. Header only: its users link
// qv::qvtool_extract.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/files.h"
#include "qvtool/extract/member_decoder.h"

namespace qv::test {

struct DecodedMember {
  host_zip::DecodeResult result;
  std::vector<std::uint8_t> bytes;
};

inline DecodedMember DecodeDeflatedData(platform::File& archive, std::uint64_t offset, std::uint64_t packed_size,
                                        std::uint64_t declared_size, std::uint32_t crc,
                                        const host_zip::InflateSplit& split) {
  class Keeping final : public host_zip::OutputSink {
   public:
    explicit Keeping(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool Write(std::span<const std::uint8_t> bytes) override {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
      return true;
    }

   private:
    std::vector<std::uint8_t>& bytes_;
  };
  DecodedMember decoded;
  Keeping sink(decoded.bytes);
  const host_zip::CompressedInput input{&archive, offset, packed_size, 8, 0, 0, {}};
  decoded.result = host_zip::DecodeMember(input, declared_size, crc, sink, {}, split);
  return decoded;
}

}  // namespace qv::test
