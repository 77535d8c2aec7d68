// Our Inflate against zlib's inflate on the same deflated corpus, in the
// same run, alternating within every iteration. Both sides read the
// compressed file 4096 bytes at a time through platform::File, decode into
// a 32 KiB window, take the CRC-32 of every full window and write it to
// /dev/null; both check the CRC at the end.
//
// The reported time is ours; the counters give both speeds (uncompressed
// bytes per second) and time_ratio = our time / zlib's time.
//
// Against libdeflate, the fastest whole-buffer inflater: ours as an
// extraction does it (reading the file 4096 bytes at a time, writing each
// window to a file in /dev/shm), libdeflate with everything in memory
// (libdeflate_deflate_decompress into one buffer, then libdeflate_crc32);
// rate_ratio = our rate / libdeflate's. And the decoder alone against it:
// ours from memory with qvtool's blocks, its flushes taking the CRC and
// going nowhere. The whole process is bench/inflate_extract.sh's. Built
// with -DQV_LIBDEFLATE_PEER_DIR, both also race a newer libdeflate built
// from its sources (libdeflate_peer_MBps, rate_ratio_peer).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "archive/member_io.h"
#include "inflate_corpus.h"
#include "platform/files.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

bool QvInflate(const Corpus& c, const std::string& output = "/dev/null") {
  auto in = platform::File::OpenRead(c.deflated_path);
  auto out = platform::File::Create(output);
  if (!in.ok() || !out.ok()) return false;
  std::vector<std::uint8_t> window(archive::kWindowSize, 0);
  archive::MemberIo io;
  io.archive = &in.value;
  io.output = &out.value;
  io.window = window.data();
  io.compressed_size = static_cast<std::int64_t>(c.deflated.size());
  io.uncompressed_size = static_cast<std::int64_t>(c.data.size());
  return archive::Inflate(io) == archive::kOk && ~io.crc == c.crc;
}

bool ZlibInflate(const Corpus& c) {
  auto in = platform::File::OpenRead(c.deflated_path);
  auto out = platform::File::Create("/dev/null");
  if (!in.ok() || !out.ok()) return false;
  std::vector<std::uint8_t> window(archive::kWindowSize, 0);
  std::uint8_t input[archive::kInputBufferSize];
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  uLong crc = crc32(0, Z_NULL, 0);
  z.next_out = window.data();
  z.avail_out = static_cast<uInt>(window.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (z.avail_in == 0) {
      auto got = in.value.Read(std::span<std::uint8_t>(input, sizeof input));
      if (!got.ok() || got.value == 0) break;
      z.next_in = input;
      z.avail_in = static_cast<uInt>(got.value);
    }
    rc = inflate(&z, Z_NO_FLUSH);
    if (z.avail_out == 0 || rc == Z_STREAM_END) {
      std::size_t n = window.size() - z.avail_out;
      crc = crc32(crc, window.data(), static_cast<uInt>(n));
      auto put = out.value.Write(std::span<const std::uint8_t>(window.data(), n));
      if (!put.ok() || put.value != n) break;
      z.next_out = window.data();
      z.avail_out = static_cast<uInt>(window.size());
    }
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && crc == c.crc;
}

void BM_InflateAgainstZlib(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ours_ok = QvInflate(c);
    const auto t1 = Clock::now();
    const bool theirs_ok = ZlibInflate(c);
    const auto t2 = Clock::now();
    if (!ours_ok || !theirs_ok) {
      state.SkipWithError(ours_ok ? "zlib failed" : "Inflate failed");
      return;
    }
    const double our_seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(our_seconds);
    ours += our_seconds;
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bytes = static_cast<double>(c.data.size()) * static_cast<double>(state.iterations());
  state.counters["qv_MBps"] = bytes / ours / 1e6;
  state.counters["zlib_MBps"] = bytes / theirs / 1e6;
  state.counters["time_ratio"] = ours / theirs;
  state.SetLabel(c.description);
}

// A libdeflate's whole-buffer decompressor and CRC-32: Debian's, and where
// the benchmark is configured with its sources, a newer release's built
// beside it under renamed symbols.
struct Libdeflate {
  const char* name;
  libdeflate_decompressor* (*alloc)();
  void (*free)(libdeflate_decompressor*);
  libdeflate_result (*decompress)(libdeflate_decompressor*, const void*, std::size_t, void*, std::size_t,
                                  std::size_t*);
  std::uint32_t (*crc32)(std::uint32_t, const void*, std::size_t);
};

}  // namespace
}  // namespace qv::bench

#ifdef QV_PEER_LIBDEFLATE
extern "C" {
libdeflate_decompressor* qv_peer_libdeflate_alloc_decompressor();
void qv_peer_libdeflate_free_decompressor(libdeflate_decompressor* d);
libdeflate_result qv_peer_libdeflate_deflate_decompress(libdeflate_decompressor* d, const void* in, std::size_t in_size,
                                                        void* out, std::size_t out_size, std::size_t* got);
std::uint32_t qv_peer_libdeflate_crc32(std::uint32_t crc, const void* data, std::size_t size);
}
#endif

namespace qv::bench {
namespace {

constexpr Libdeflate kDebianLibdeflate{"libdeflate", libdeflate_alloc_decompressor, libdeflate_free_decompressor,
                                       libdeflate_deflate_decompress, libdeflate_crc32};
#ifdef QV_PEER_LIBDEFLATE
constexpr Libdeflate kPeerLibdeflate{"libdeflate_peer", qv_peer_libdeflate_alloc_decompressor,
                                     qv_peer_libdeflate_free_decompressor, qv_peer_libdeflate_deflate_decompress,
                                     qv_peer_libdeflate_crc32};
constexpr Libdeflate kLibdeflates[] = {kDebianLibdeflate, kPeerLibdeflate};
#else
constexpr Libdeflate kLibdeflates[] = {kDebianLibdeflate};
#endif

bool LibdeflateInMemory(const Libdeflate& lib, const Corpus& c, std::vector<std::uint8_t>& out,
                        libdeflate_decompressor* d) {
  std::size_t got = 0;
  if (lib.decompress(d, c.deflated.data(), c.deflated.size(), out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS)
    return false;
  return got == c.data.size() && lib.crc32(0, out.data(), got) == c.crc;
}

// Ours as qvtool runs it, but from memory to nothing: 64 KiB input blocks
// copied from the deflated bytes, a 256 KiB window whose flushes take the
// CRC and go nowhere.
bool QvInflateInMemory(const Corpus& c, std::vector<std::uint8_t>& window, std::vector<std::uint8_t>& input) {
  struct Source {
    const Corpus& c;
    std::size_t at = 0;
  } source{c};
  std::fill(window.begin(), window.end(), 0);
  archive::MemberIo io;
  io.window = window.data();
  io.inflate_window_size = window.size();
  io.input_block = input.data();
  io.input_block_size = input.size();
  io.compressed_size = static_cast<std::int64_t>(c.deflated.size());
  io.uncompressed_size = static_cast<std::int64_t>(c.data.size());
  io.block_reader_context = &source;
  io.block_reader = [](void* context, std::uint8_t* data, std::size_t size) {
    auto& s = *static_cast<Source*>(context);
    const std::size_t n = std::min(size, s.c.deflated.size() - s.at);
    std::memcpy(data, s.c.deflated.data() + s.at, n);
    s.at += n;
    return n;
  };
  io.block_writer = [](void*, const std::uint8_t*, std::size_t) { return true; };
  return archive::Inflate(io) == archive::kOk && ~io.crc == c.crc &&
         io.bytes_written == static_cast<std::int64_t>(c.data.size());
}

// Times `ours` (true when it decoded the member right) against each
// libdeflate's in-memory decompression with CRC, turn about, on the same
// member. For each: its MB/s and rate_ratio (our rate / its rate).
template <typename Ours>
void RaceLibdeflate(benchmark::State& state, const Corpus& c, const Ours& ours_run) {
  constexpr std::size_t kPeers = std::size(kLibdeflates);
  std::vector<std::uint8_t> buffer(c.data.size());
  libdeflate_decompressor* decompressors[kPeers];
  for (std::size_t i = 0; i < kPeers; ++i) decompressors[i] = kLibdeflates[i].alloc();
  double ours = 0;
  double theirs[kPeers] = {};
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (!ours_run()) {
      state.SkipWithError("Inflate failed");
      break;
    }
    auto t1 = Clock::now();
    const double our_seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(our_seconds);
    ours += our_seconds;
    bool theirs_ok = true;
    for (std::size_t i = 0; i < kPeers && theirs_ok; ++i) {
      t0 = Clock::now();
      theirs_ok = LibdeflateInMemory(kLibdeflates[i], c, buffer, decompressors[i]);
      t1 = Clock::now();
      theirs[i] += std::chrono::duration<double>(t1 - t0).count();
    }
    if (!theirs_ok) {
      state.SkipWithError("libdeflate failed");
      break;
    }
  }
  for (std::size_t i = 0; i < kPeers; ++i) kLibdeflates[i].free(decompressors[i]);
  const double bytes = static_cast<double>(c.data.size()) * static_cast<double>(state.iterations());
  state.counters["qv_MBps"] = bytes / ours / 1e6;
  for (std::size_t i = 0; i < kPeers; ++i) {
    const std::string name = kLibdeflates[i].name;
    state.counters[name + "_MBps"] = bytes / theirs[i] / 1e6;
    state.counters[name == "libdeflate" ? "rate_ratio" : "rate_ratio_peer"] = theirs[i] / ours;
  }
  state.SetLabel(c.description);
}

void BM_InflateInMemoryAgainstLibdeflate(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  std::vector<std::uint8_t> window(archive::kLargeInflateWindowSize);
  std::vector<std::uint8_t> input(archive::kLargeInputBlockSize);
  RaceLibdeflate(state, c, [&] { return QvInflateInMemory(c, window, input); });
}

void BM_InflateToShmAgainstLibdeflate(benchmark::State& state, const Corpus& (*corpus)()) {
  const Corpus& c = corpus();
  if (access("/dev/shm", W_OK) != 0) {
    state.SkipWithError("no writable /dev/shm");
    return;
  }
  const std::string output = "/dev/shm/qv-bench-inflate-" + std::to_string(getpid());
  RaceLibdeflate(state, c, [&] { return QvInflate(c, output); });
  unlink(output.c_str());
}

BENCHMARK_CAPTURE(BM_InflateAgainstZlib, text, &TextCorpus)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_InflateAgainstZlib, binary, &BinaryCorpus)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_InflateInMemoryAgainstLibdeflate, text, &TextCorpus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_InflateInMemoryAgainstLibdeflate, binary, &BinaryCorpus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_InflateInMemoryAgainstLibdeflate, mixed, &MixedCorpus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_InflateToShmAgainstLibdeflate, text, &TextCorpus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_InflateToShmAgainstLibdeflate, binary, &BinaryCorpus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

}  // namespace
}  // namespace qv::bench
