// The decoders' Output and the stored method.
#include "methods/decoders.h"

#include <array>

namespace qv::methods {

bool Output::Write(std::span<const std::uint8_t> bytes) {
  if (sink_failed_) return false;
  const bool past_limit = limit_known() && bytes.size() > limit_ - written_;
  if (past_limit) bytes = bytes.first(static_cast<std::size_t>(limit_ - written_));
  if (!bytes.empty() && !sink_.Write(bytes)) {
    sink_failed_ = true;
    return false;
  }
  written_ += bytes.size();
  return !past_limit;
}

DecodeResult Output::Failure() const {
  return {.status = sink_failed_ ? DecodeStatus::kWriteFailed : DecodeStatus::kTooMuchData};
}

DecodeResult Damaged(std::string why) { return {DecodeStatus::kDamaged, std::move(why)}; }

DecodeResult DecodeStored(Reader& in, Output& out) {
  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (std::size_t n = in.Read(buffer)) {
    if (!out.Write(std::span(buffer.data(), n))) return out.Failure();
  }
  if (in.truncated()) return Damaged("the data ends early");
  return {};
}

}  // namespace qv::methods
