// CRC-32 speed: our dispatching Crc32Update (folding where the CPU has it),
// each folding width, our slicing-by-16 tables, libdeflate's (the installed
// one, and a newer one built from sources when given) and zlib's crc32 and
// the byte-at-a-time table as the baseline, on a 32 KiB buffer (one window
// flush, in cache), on 1 MiB (in the last-level cache) and on 64 MiB (from
// memory). Every way is checked against zlib's value first.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <vector>

#include "archive/crc32.h"

namespace qv::bench {
namespace {

std::uint32_t ByteTable(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

std::uint32_t Zlib(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // zlib complements on entry and exit; ours are running values.
  return ~static_cast<std::uint32_t>(crc32(~crc, data, static_cast<uInt>(size)));
}

std::uint32_t Libdeflate(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return ~libdeflate_crc32(~crc, data, size);
}

#ifdef QV_PEER_LIBDEFLATE_CRC32
extern "C" std::uint32_t qv_peer_libdeflate_crc32(std::uint32_t crc, const void* data, std::size_t size);
std::uint32_t PeerLibdeflate(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return ~qv_peer_libdeflate_crc32(~crc, data, size);
}
#endif

using CrcFunction = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

const std::vector<std::uint8_t>& Buffer() {
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> b(64u << 20);
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (auto& byte : b) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      byte = static_cast<std::uint8_t>(s);
    }
    return b;
  }();
  return buffer;
}

void BM_Crc32(benchmark::State& state, CrcFunction f) {
  const auto& buffer = Buffer();
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  if (f == archive::Crc32UpdateFolding && !archive::Crc32FoldingAvailable()) {
    state.SkipWithError("no PCLMULQDQ and SSE4.1 on this CPU");
    return;
  }
  if (f == archive::Crc32UpdateFolding512 && !archive::Crc32Folding512Available()) {
    state.SkipWithError("no VPCLMULQDQ and AVX-512 on this CPU");
    return;
  }
  if (f == archive::Crc32UpdateWideFolding && !archive::Crc32WideFoldingAvailable()) {
    state.SkipWithError("no VPCLMULQDQ and AVX2 on this CPU");
    return;
  }
  if (f(0xFFFFFFFFu, buffer.data(), size) != Zlib(0xFFFFFFFFu, buffer.data(), size)) {
    state.SkipWithError("wrong CRC");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(f(0xFFFFFFFFu, buffer.data(), size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

BENCHMARK_CAPTURE(BM_Crc32, Crc32Update, archive::Crc32Update)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_Crc32, folding512, archive::Crc32UpdateFolding512)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_Crc32, wide_folding, archive::Crc32UpdateWideFolding)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_Crc32, folding, archive::Crc32UpdateFolding)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_Crc32, libdeflate, Libdeflate)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
#ifdef QV_PEER_LIBDEFLATE_CRC32
BENCHMARK_CAPTURE(BM_Crc32, libdeflate_peer, PeerLibdeflate)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
#endif
BENCHMARK_CAPTURE(BM_Crc32, slicing_by_16, archive::Crc32UpdateTables)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_Crc32, zlib, Zlib)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_CAPTURE(BM_Crc32, byte_table, ByteTable)->Arg(32 << 10)->Arg(1 << 20)->Arg(64 << 20);

}  // namespace
}  // namespace qv::bench
