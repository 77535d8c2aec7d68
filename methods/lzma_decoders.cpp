// Methods 14 (LZMA) and 95 (XZ), by liblzma. A method 14 member starts with
// liblzma's version (2 bytes), the size of the properties (2 bytes, 5) and
// the properties (lc/lp/pb in one byte, the dictionary size in four); raw
// LZMA1 follows, ended by the end marker (flag bit 1 says it is there) or
// by the declared size; LZMA1EXT decodes both.
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "methods/decoders.h"

namespace qv::methods {

namespace {

// Streams that need more than this to decode are refused: xz -9e needs
// 65 MiB; an LZMA dictionary is held to it too where the member's size does
// not bound it.
constexpr std::uint64_t kMemoryLimit = 1024ull << 20;
constexpr std::uint32_t kSmallestDictionary = 4096;

// Runs `stream` (set up) to its end over the rest of `in`.
DecodeResult Run(lzma_stream& stream, Reader& in, Output& out, const char* name) {
  std::array<std::uint8_t, 64 * 1024> input{};
  std::array<std::uint8_t, 64 * 1024> output{};
  lzma_action action = LZMA_RUN;
  for (;;) {
    if (stream.avail_in == 0 && action == LZMA_RUN) {
      const std::size_t n = in.Read(input);
      stream.next_in = input.data();
      stream.avail_in = n;
      if (n == 0) action = LZMA_FINISH;
    }
    stream.next_out = output.data();
    stream.avail_out = output.size();
    const lzma_ret rc = lzma_code(&stream, action);
    if (!out.Write(std::span(output.data(), output.size() - stream.avail_out))) return out.Failure();
    if (rc == LZMA_STREAM_END) return {};
    if (rc == LZMA_MEMLIMIT_ERROR || rc == LZMA_MEM_ERROR) return Damaged(std::string(name) + " needs too much memory");
    if (rc == LZMA_BUF_ERROR) return Damaged(std::string("the ") + name + " stream ends early");
    if (rc != LZMA_OK) return Damaged(std::string(name) + " data error");
  }
}

struct StreamEnder {
  lzma_stream* s;
  ~StreamEnder() { lzma_end(s); }
};

}  // namespace

DecodeResult DecodeLzma(Reader& in, Output& out) {
  std::array<std::uint8_t, 9> header{};
  if (ReadFully(in, header) != header.size()) return Damaged("the LZMA header ends early");
  if (header[2] != 5 || header[3] != 0) return Damaged("the LZMA properties are not 5 bytes");
  const std::uint8_t* props = header.data() + 4;
  const std::uint32_t dictionary = props[1] | props[2] << 8 | props[3] << 16 | std::uint32_t{props[4]} << 24;

  lzma_options_lzma options{};
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, props, 5) != LZMA_OK) return Damaged("bad LZMA properties");
  options = *static_cast<lzma_options_lzma*>(filters[0].options);
  std::free(filters[0].options);
  // A dictionary larger than the member is never reached: holding only the
  // member's size keeps a forged header from allocating gigabytes. With the
  // size unknown (a data descriptor's member found by the local-header
  // walk), the dictionary is held to the memory limit XZ has.
  options.dict_size = dictionary;
  if (out.limit_known() && out.limit() < options.dict_size) {
    options.dict_size = static_cast<std::uint32_t>(std::max<std::uint64_t>(out.limit(), kSmallestDictionary));
  }
  if (options.dict_size > kMemoryLimit) return Damaged("LZMA needs too much memory");
  // With the size known, an end marker may follow it or not (writers set
  // flag bit 1 loosely); with the size unknown, the marker must be there.
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  const std::uint64_t size = out.limit_known() ? out.limit() : ~std::uint64_t{0};
  options.ext_size_low = static_cast<std::uint32_t>(size);
  options.ext_size_high = static_cast<std::uint32_t>(size >> 32);
  filters[0] = {LZMA_FILTER_LZMA1EXT, &options};

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return Damaged("LZMA could not start");
  StreamEnder ender{&stream};
  return Run(stream, in, out, "LZMA");
}

DecodeResult DecodeXz(Reader& in, Output& out) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, kMemoryLimit, 0) != LZMA_OK) return Damaged("XZ could not start");
  StreamEnder ender{&stream};
  return Run(stream, in, out, "XZ");
}

}  // namespace qv::methods
