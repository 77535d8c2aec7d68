// zlib's deflate with a negative window size (raw stream), memory level 8:
// fixed parameters, so the same input always gives the same bytes.
#include "qvtool/pack/zlib_codec.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qv::tools {

// Compresses or checksums a buffer that is wholly in memory; the two functions do not depend on
// each other. Both hand zlib pieces of at most half of uInt's range. DeflateRaw loops until zlib
// reports the end of the stream, and frees the stream state both then and when deflate fails.
std::vector<std::uint8_t> DeflateRaw(std::span<const std::uint8_t> data, int level, int strategy) {
  z_stream stream{};
  constexpr int kRawWindowBits = -15;
  constexpr int kMemoryLevel = 8;
  if (deflateInit2(&stream, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, strategy) != Z_OK) {
    throw std::runtime_error("zlib deflateInit2 failed");
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
  // zlib counts in uInt; feed and drain in pieces that fit.
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max() / 2;
  std::size_t in_pos = 0, out_pos = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    std::size_t in_now = std::min(kPiece, data.size() - in_pos);
    stream.next_in = const_cast<Bytef*>(data.data() + in_pos);
    stream.avail_in = static_cast<uInt>(in_now);
    if (out.size() - out_pos < 64) out.resize(out.size() * 2);
    std::size_t out_now = std::min(kPiece, out.size() - out_pos);
    stream.next_out = out.data() + out_pos;
    stream.avail_out = static_cast<uInt>(out_now);
    // Z_FINISH goes with the last piece and is repeated, with no input left, until the stream
    // ends. Empty data gets it on the first round.
    rc = deflate(&stream, in_pos + in_now == data.size() ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible in this call, so the loop goes on.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&stream);
      throw std::runtime_error("zlib deflate failed");
    }
    // Input that deflate left is offered again: of 100 bytes with 30 left, in_pos moves by 70.
    in_pos += in_now - stream.avail_in;
    out_pos += out_now - stream.avail_out;
  }
  deflateEnd(&stream);
  out.resize(out_pos);
  return out;
}

std::uint32_t ZipCrc32(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  constexpr std::size_t kPiece = std::numeric_limits<uInt>::max() / 2;
  for (std::size_t pos = 0; pos < data.size(); pos += kPiece) {
    std::size_t now = std::min(kPiece, data.size() - pos);
    // Passing the running value back in makes the pieces give the CRC of the whole.
    crc = crc32(crc, data.data() + pos, static_cast<uInt>(now));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace qv::tools
