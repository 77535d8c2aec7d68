// The memory source and the range reader.
#include "methods/byte_streams.h"

#include <algorithm>
#include <cstring>

namespace qv::methods {

namespace {
constexpr std::size_t kRangeBufferSize = 64 * 1024;
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size() || out.empty()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

RangeReader::RangeReader(ByteSource& source, std::uint64_t offset, std::uint64_t size)
    : source_(source), position_(offset), end_(offset + size), buffer_(kRangeBufferSize) {}

std::size_t RangeReader::Read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (buffer_pos_ == buffer_end_) {
      if (position_ >= end_ || truncated_) break;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - position_));
      const std::size_t got = source_.ReadAt(position_, std::span(buffer_.data(), want));
      if (got < want) truncated_ = true;
      position_ += got;
      buffer_pos_ = 0;
      buffer_end_ = got;
      if (got == 0) break;
    }
    const std::size_t n = std::min(out.size() - done, buffer_end_ - buffer_pos_);
    std::memcpy(out.data() + done, buffer_.data() + buffer_pos_, n);
    buffer_pos_ += n;
    done += n;
  }
  return done;
}

std::size_t ReadFully(Reader& reader, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t got = reader.Read(out.subspan(done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace qv::methods
