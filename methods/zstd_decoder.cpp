// Method 93: Zstandard frames, by libzstd, until the data ends; the data
// must end at the end of a frame. libzstd's default window limit (128 MiB,
// 2^27) bounds the memory a frame header can ask for.
#include <zstd.h>

#include <array>

#include "methods/decoders.h"

namespace qv::methods {

DecodeResult DecodeZstd(Reader& in, Output& out) {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  if (context == nullptr) return Damaged("Zstandard could not start");
  struct Freer {
    ZSTD_DCtx* c;
    ~Freer() { ZSTD_freeDCtx(c); }
  } freer{context};

  std::array<std::uint8_t, 64 * 1024> input{};
  std::array<std::uint8_t, 64 * 1024> output{};
  std::size_t frame_left = 1;  // the last call's hint: 0 once a frame is complete
  bool any = false;
  while (std::size_t n = in.Read(input)) {
    any = true;
    ZSTD_inBuffer in_buffer{input.data(), n, 0};
    while (in_buffer.pos < in_buffer.size) {
      ZSTD_outBuffer out_buffer{output.data(), output.size(), 0};
      frame_left = ZSTD_decompressStream(context, &out_buffer, &in_buffer);
      if (ZSTD_isError(frame_left)) return Damaged(std::string("Zstandard: ") + ZSTD_getErrorName(frame_left));
      if (!out.Write(std::span(output.data(), out_buffer.pos))) return out.Failure();
    }
  }
  // Output the decoder still holds for a frame that is complete.
  for (;;) {
    ZSTD_inBuffer in_buffer{nullptr, 0, 0};
    ZSTD_outBuffer out_buffer{output.data(), output.size(), 0};
    if (frame_left == 0 || !any) break;
    frame_left = ZSTD_decompressStream(context, &out_buffer, &in_buffer);
    if (ZSTD_isError(frame_left)) return Damaged(std::string("Zstandard: ") + ZSTD_getErrorName(frame_left));
    if (!out.Write(std::span(output.data(), out_buffer.pos))) return out.Failure();
    if (out_buffer.pos == 0) break;
  }
  if (!any || frame_left != 0) return Damaged("the Zstandard stream ends early");
  return {};
}

}  // namespace qv::methods
