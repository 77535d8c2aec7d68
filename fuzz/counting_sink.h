// The sink of the method fuzz targets: counts what a decoder writes, so the
// target can check it against the declared size, and keeps nothing.
#pragma once

#include <cstdint>
#include <span>

#include "methods/member_decoder.h"

namespace qv::fuzz {

class CountingSink final : public methods::ByteSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return true;
  }
  std::uint64_t written = 0;
};

}  // namespace qv::fuzz
