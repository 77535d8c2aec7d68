// Method 12: one bzip2 stream, by libbz2.
#include <bzlib.h>

#include <array>

#include "methods/decoders.h"

namespace qv::methods {

DecodeResult DecodeBzip2(Reader& in, Output& out) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return Damaged("bzip2 could not start");
  struct Ender {
    bz_stream* s;
    ~Ender() { BZ2_bzDecompressEnd(s); }
  } ender{&stream};

  std::array<std::uint8_t, 64 * 1024> input{};
  std::array<std::uint8_t, 64 * 1024> output{};
  for (;;) {
    if (stream.avail_in == 0) {
      const std::size_t n = in.Read(input);
      if (n == 0) return Damaged("the bzip2 stream ends early");
      stream.next_in = reinterpret_cast<char*>(input.data());
      stream.avail_in = static_cast<unsigned>(n);
    }
    stream.next_out = reinterpret_cast<char*>(output.data());
    stream.avail_out = static_cast<unsigned>(output.size());
    const int rc = BZ2_bzDecompress(&stream);
    if (rc != BZ_OK && rc != BZ_STREAM_END) return Damaged("bzip2 data error");
    if (!out.Write(std::span(output.data(), output.size() - stream.avail_out))) return out.Failure();
    if (rc == BZ_STREAM_END) return {};
  }
}

}  // namespace qv::methods
