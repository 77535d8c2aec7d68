// The input and output machinery that the stored method and the decoders
// share while one member is extracted: the 4096-byte input buffer with its
// end-of-input rule, the bit buffer (least significant bit first) and the
// 32768-byte OutputWindow with its flush (write, CRC, progress report).
//
// The bit buffer is 64 bits wide. The byte-at-a-time operations below
// (NeedBits, GetBits) fetch a byte only when the bits held run short, so a
// refill, and with it end-of-input, happens exactly when the data needs a
// byte beyond the buffer. The decoders' fast loops load whole words straight
// from `input` but only while at least 8 unread bytes remain in it; they
// never refill and leave the buffer as the byte-at-a-time path expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "archive/archive.h"
#include "platform/files.h"

namespace qv::archive::inline QV_ARCHIVE_BUILD {

inline constexpr std::size_t kWindowSize = 32768;
// The window of Deflate64 (qvtool's, never the readers').
inline constexpr std::size_t kDeflate64WindowSize = 65536;
inline constexpr std::size_t kInputBufferSize = 4096;
// The larger blocks qvtool gives the decoders (MemberIo::input_block) and
// Inflate (inflate_window_size).
inline constexpr std::size_t kLargeInputBlockSize = std::size_t{64} << 10;
inline constexpr std::size_t kLargeInflateWindowSize = std::size_t{256} << 10;
// A compressed or uncompressed size that the local header leaves unknown.
inline constexpr std::int64_t kUnknownSize = 2147483647;

struct MemberIo {
  platform::File* archive = nullptr;  // positioned at the member's data
  platform::File* output = nullptr;
  std::uint8_t* window = nullptr;     // window_size bytes, zeroed before use
  std::size_t window_size = kWindowSize;  // the decoder sets it: kDeflate64WindowSize for Deflate64

  std::int64_t compressed_size = 0;
  std::int64_t uncompressed_size = 0;
  std::int64_t compressed_read = 0;  // bytes taken from the archive so far
  std::uint16_t flags = 0;           // general purpose flags of the local header
  bool end_of_input = false;

  std::uint32_t crc = 0xFFFFFFFFu;   // running, uncomplemented
  std::int64_t bytes_written = 0;
  // No member is written beyond its declared size: output past this many
  // bytes is not written, sets over_limit and fails the write.
  std::int64_t output_limit = std::numeric_limits<std::int64_t>::max();
  bool over_limit = false;
  // Where the output goes instead of `output` when set (qvtool's sinks):
  // true when all `size` bytes were taken.
  bool (*block_writer)(void* context, const std::uint8_t* data, std::size_t size) = nullptr;
  void* block_context = nullptr;
  // The progress report after every successful write (the extraction
  // call's report points); nullptr: none.
  void (*progress)(void* context, std::int64_t bytes_written) = nullptr;
  void* progress_context = nullptr;
  // Where the compressed bytes come from instead of `archive` when set
  // (qvtool's decrypted streams): the count read, 0 at the end.
  std::size_t (*block_reader)(void* context, std::uint8_t* data, std::size_t size) = nullptr;
  void* block_reader_context = nullptr;

  // Unshrink's output leaves in writes of this many bytes, and once at the
  // end: the readers' 767; qvtool asks for larger ones.
  std::size_t shrink_output_block = 767;

  std::size_t window_pos = 0;  // bytes held in the window since its last flush

  std::uint8_t input[kInputBufferSize] = {};
  std::size_t input_pos = 0;  // next byte to read
  std::size_t input_end = 0;  // one past the last valid byte

  // qvtool's larger blocks; the readers leave them unset. An input block
  // of input_block_size bytes at input_block in place of `input` (each
  // Refill reads that many), and Inflate's circular window
  // widened to inflate_window_size bytes (io.window holding that many, of
  // which only the last 32 KiB, for Deflate64 64 KiB, need be zeroed: a
  // distance beyond the bytes decoded so far reaches there, and nothing
  // else is read before it is written): deflate's distances reach at most
  // the format's window back, so a larger one gives the same bytes in
  // fewer, larger flushes.
  std::uint8_t* input_block = nullptr;
  std::size_t input_block_size = 0;
  std::size_t inflate_window_size = 0;
  std::uint8_t* InputData() { return input_block ? input_block : input; }
  const std::uint8_t* InputData() const { return input_block ? input_block : input; }
  std::size_t InputCapacity() const { return input_block ? input_block_size : kInputBufferSize; }

  std::uint64_t bit_buffer = 0;  // bits not yet consumed, lowest first; none above bit_count
  unsigned bit_count = 0;

  // Empty input buffer and bit buffer: the next read refills.
  void ResetInput();
  // Refills the input buffer. Once more than compressed_size + 2 bytes have
  // been read, or a read fails or returns nothing, end_of_input is set and
  // the stale buffer is handed out again as if full.
  void Refill();
  std::uint8_t ReadByte() {
    if (input_pos >= input_end) Refill();
    return InputData()[input_pos++];
  }
  // Ensures at least n (<= 32) bits are held.
  void NeedBits(unsigned n) {
    while (bit_count < n) {
      bit_buffer |= std::uint64_t{ReadByte()} << bit_count;
      bit_count += 8;
    }
  }
  std::uint32_t PeekBits(unsigned n) const {
    return static_cast<std::uint32_t>(bit_buffer & ((std::uint64_t{1} << n) - 1));
  }
  void DropBits(unsigned n) {
    bit_buffer >>= n;
    bit_count -= n;
  }
  std::uint32_t GetBits(unsigned n) {
    NeedBits(n);
    std::uint32_t v = PeekBits(n);
    DropBits(n);
    return v;
  }
  void DropToByteBoundary() { DropBits(bit_count & 7u); }

  // Writes `size` bytes (from the window or any buffer) to the output: the
  // CRC takes them in whatever happens (up to output_limit); true when all
  // were written, and then the progress report is made (for size 0 too:
  // nothing is written, the report says 0).
  bool WriteOutput(const std::uint8_t* data, std::size_t size);
  // Flushes the first n bytes of the window.
  bool FlushWindow(std::size_t n) { return WriteOutput(window, n); }

  // Puts one byte at window_pos; a window that becomes full is flushed and
  // window_pos wraps to 0. False when that flush fails.
  bool PutByte(std::uint8_t byte) {
    window[window_pos++] = byte;
    return window_pos < window_size || FlushAndWrap();
  }
  // Copies `length` bytes from `distance` (1 to window_size) back, modulo the
  // window, flushing and wrapping whenever the window becomes full. False
  // when a flush fails.
  bool CopyMatch(std::size_t distance, std::size_t length);
  bool FlushAndWrap();
};

// Copies `length` bytes from `distance` (1 to window_size) bytes before
// position w, modulo the window, to w, with the result of copying one byte
// after another (a source that overlaps the destination repeats its
// pattern). Needs w + length <= window_size: the destination never wraps,
// and nothing past w + length is written, for the bytes there are the
// oldest history.
inline void CopyWithinWindow(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length,
                             std::size_t window_size = kWindowSize);

// CopyWithinWindow for the decoders' fast loops, which keep
// w + length + kCopyOverrun <= window_size. Where the source does not wrap,
// it copies 8 bytes at a time, at least 16, running up to 15 bytes past the
// end, and then puts back the 16 bytes it found there, unless
// `keep_past_end` is false: in a window at least kCopyOverrun longer than
// the longest distance, no distance reaches those bytes before they are
// decoded anew.
inline constexpr std::size_t kCopyOverrun = 16;
inline void CopyWithinWindowFast(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length,
                                 std::size_t window_size = kWindowSize, bool keep_past_end = true);

// Decoders: 0 after all output was written and flushed, else -2, -3, -4 or
// (Unshrink, unknown compressed size) -6.
[[nodiscard]] ArchiveResult Inflate(MemberIo& io);
// Deflate64 (method 9), for qvtool: io.window must hold
// kDeflate64WindowSize zeroed bytes; the flushes write up to that many.
[[nodiscard]] ArchiveResult Inflate64(MemberIo& io);
[[nodiscard]] ArchiveResult Explode(MemberIo& io);
[[nodiscard]] ArchiveResult Unshrink(MemberIo& io);

// ---- inline definitions ----

namespace detail {
// dst[i] = src[i] for i = 0, 1, ... in that order.
inline void CopyForward(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::ptrdiff_t gap = dst - src;
  if (gap >= 8 || gap <= -8) {
    // Eight bytes at a time read only bytes that are final already: with the
    // source at least 8 behind, every byte read was written by an earlier
    // step; with it at least 8 ahead, none was written yet. The last group
    // is placed to end exactly at n, rewriting some bytes with their values.
    if (n >= 8) {
      std::size_t i = 0;
      for (; i + 8 < n; i += 8) std::memcpy(dst + i, src + i, 8);
      std::memcpy(dst + n - 8, src + n - 8, 8);
      return;
    }
    if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, src, 4);
      std::memcpy(&tail, src + n - 4, 4);
      std::memcpy(dst, &head, 4);
      std::memcpy(dst + n - 4, &tail, 4);
      return;
    }
  } else if (gap == 1) {
    std::memset(dst, src[0], n);  // a run of one byte
    return;
  }
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}
}  // namespace detail

inline void CopyWithinWindow(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length,
                             std::size_t window_size) {
  std::uint8_t* dst = window + w;
  if (distance <= w) {
    detail::CopyForward(dst, dst - distance, length);
    return;
  }
  // The source starts in the older part of the window, at or ahead of w, and
  // may run over the window's end back to its start.
  std::size_t src = w + window_size - distance;
  std::size_t first = length < window_size - src ? length : window_size - src;
  detail::CopyForward(dst, window + src, first);
  detail::CopyForward(dst + first, window, length - first);
}

namespace detail {
// CopyWithinWindowFast's rarer matches, out of line: a source that starts
// in the older part of the window, or a distance below 8.
void CopyNearOrWrappingMatch(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length,
                             std::size_t window_size, bool keep_past_end);
}  // namespace detail

inline void CopyWithinWindowFast(std::uint8_t* window, std::size_t w, std::size_t distance, std::size_t length,
                                 std::size_t window_size, bool keep_past_end) {
  if (distance > w || distance < 8) [[unlikely]] {
    detail::CopyNearOrWrappingMatch(window, w, distance, length, window_size, keep_past_end);
    return;
  }
  // Each group of 8 reads bytes at least 8 behind it, final already; the
  // last group's reads end before `end`, so putting back what was there
  // restores everything past the copy. Most matches are short: the first
  // 16 bytes go without a test.
  std::uint8_t* dst = window + w;
  std::uint8_t* const end = dst + length;
  std::uint8_t saved[kCopyOverrun];
  if (keep_past_end) std::memcpy(saved, end, kCopyOverrun);
  const std::uint8_t* src = dst - distance;
  std::memcpy(dst, src, 8);
  std::memcpy(dst + 8, src + 8, 8);
  dst += 16;
  src += 16;
  while (dst < end) {
    std::memcpy(dst, src, 8);
    dst += 8;
    src += 8;
  }
  if (keep_past_end) std::memcpy(end, saved, kCopyOverrun);
}

}  // namespace qv::archive
