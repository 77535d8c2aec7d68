// Line reading of text files.
#include "common/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/program_file.h"

namespace qv::common {

namespace {
constexpr std::size_t kReadBlockBytes = 16384;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
}  // namespace

TextFileReader::TextFileReader(std::string_view dos_name)
    : file_(OpenReadOrStop(dos_name)), buffer_(kReadBlockBytes) {}

TextFileReader::TextFileReader(std::vector<std::uint8_t> bytes)
    : buffer_(std::move(bytes)), end_(buffer_.size()), exhausted_(true) {}

bool TextFileReader::Fill() {
  if (exhausted_) return false;
  end_ = ReadOrStop(file_, buffer_);
  pos_ = 0;
  exhausted_ = end_ == 0;
  return !exhausted_;
}

std::size_t TextFileReader::ReadLine(std::span<char> out) {
  std::size_t length = 0;
  while (pos_ < end_ || Fill()) {
    // The run up to the next CR or byte 26 in the buffer.
    const std::uint8_t* start = buffer_.data() + pos_;
    const std::uint8_t* stop = start;
    const std::uint8_t* const end = buffer_.data() + end_;
    while (stop != end && *stop != kCarriageReturn && *stop != kEndOfFileByte) ++stop;
    const std::size_t run = static_cast<std::size_t>(stop - start);
    const std::size_t kept = std::min(run, out.size() - length);
    std::memcpy(out.data() + length, start, kept);
    length += kept;
    pos_ += run;
    if (stop == end) continue;
    if (*stop == kEndOfFileByte) return length;
    ++pos_;  // the CR, and an LF right after it
    if (Peek() == kLineFeed) ++pos_;
    return length;
  }
  return length;
}

std::string TextFileReader::ReadLine(std::size_t capacity) {
  std::string line(capacity, '\0');
  line.resize(ReadLine(std::span<char>(line)));
  return line;
}

bool TextFileReader::AtEnd() {
  int c = Peek();
  return c < 0 || c == kEndOfFileByte;
}

void TextFileReader::Close() { CloseOrStop(file_); }

}  // namespace qv::common
