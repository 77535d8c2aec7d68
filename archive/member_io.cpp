// Input refills, output flushes and the progress report of one member.
#include "archive/member_io.h"

#include "archive/crc32.h"
#include "platform/keyboard.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {
void detail::CopyNearOrWrappingMatch(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length,
                                     std::size_t window_size, bool keep_past_end) {
  if (distance > w) {
    CopyWithinWindow(window, w, distance, length, window_size);
    return;
  }
  // A short pattern repeats with every multiple of its length too: after
  // one byte-wise stretch of the smallest multiple of at least 8, the rest
  // copies 8 bytes at a time from that far back.
  std::size_t step = distance;
  while (step < 8) step += distance;
  std::uint8_t* const dst = window + w;
  const std::uint8_t* from = dst - distance;
  std::size_t first = step < length ? step : length;
  for (std::size_t i = 0; i < first; ++i) dst[i] = from[i];
  if (first < length) CopyWithinWindowFast(window, w + step, step, length - step, window_size, keep_past_end);
}

void MemberIo::ResetInput() {
  input_pos = 0;
  input_end = 0;
  bit_buffer = 0;
  bit_count = 0;
}

void MemberIo::Refill() {
  input_pos = 0;
  if (compressed_read > compressed_size + 2) {
    end_of_input = true;
    input_end = InputCapacity();
    return;
  }
  platform::DrainKeystrokes();
  std::uint8_t* const data = InputData();
  std::size_t capacity = InputCapacity();
  if (input_block) {
    // A larger block reads no further than 4096-byte ones would have: up to
    // the first multiple of 4096 past compressed_size + 2, so that data
    // beyond the compressed size is refused as it always was.
    const std::int64_t stop = ((compressed_size + 2) / kInputBufferSize + 1) * kInputBufferSize;
    if (stop - compressed_read < static_cast<std::int64_t>(capacity))
      capacity = static_cast<std::size_t>(stop - compressed_read);
  }
  const auto got = block_reader
                       ? platform::DosResult<std::size_t>{block_reader(block_reader_context, data, capacity)}
                       : archive->Read(std::span<std::uint8_t>(data, capacity));
  if (!got.ok() || got.value == 0) {
    end_of_input = true;
    input_end = InputCapacity();
    return;
  }
  compressed_read += static_cast<std::int64_t>(got.value);
  input_end = got.value;
}

bool MemberIo::WriteOutput(const std::uint8_t* data, std::size_t size) {
  if (static_cast<std::int64_t>(size) > output_limit - bytes_written) {
    over_limit = true;
    size = static_cast<std::size_t>(output_limit - bytes_written);
  }
  crc = Crc32Update(crc, data, size);
  // A flush of nothing writes nothing but is a successful flush all the
  // same: the final flush of a member is reported even when it is empty.
  // Past output_limit the bytes up to it are written and reported, and the
  // flush fails.
  if (size > 0) {
    if (block_writer) {
      if (!block_writer(block_context, data, size)) return false;
    } else {
      auto put = output->Write(std::span<const std::uint8_t>(data, size));
      if (!put.ok() || put.value != size) return false;
    }
    bytes_written += static_cast<std::int64_t>(size);
  }
  if (progress && (size > 0 || !over_limit)) progress(progress_context, static_cast<std::int64_t>(size));
  return !over_limit;
}

bool MemberIo::FlushAndWrap() {
  window_pos = 0;
  return FlushWindow(window_size);
}

bool MemberIo::CopyMatch(std::size_t distance, std::size_t length) {
  while (length > 0) {
    std::size_t room = window_size - window_pos;
    std::size_t piece = length < room ? length : room;
    CopyWithinWindow(window, window_pos, distance, piece, window_size);
    window_pos += piece;
    length -= piece;
    if (window_pos == window_size && !FlushAndWrap()) return false;
  }
  return true;
}

}  // namespace qv::archive
