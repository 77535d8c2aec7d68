// The in-memory peers of the whole-process Inflate benchmark
// (bench/inflate_extract.sh): the first member of a ZIP archive, read into
// memory whole, inflated by libdeflate (libdeflate_deflate_decompress into
// one buffer, then libdeflate_crc32) and by zlib (one inflate call over the
// whole buffers, then crc32), each RUNS times; both check the CRC against
// the central directory. Prints the median seconds of each:
//   inflate_peers ARCHIVE [RUNS]
//   libdeflate 0.083421
//   zlib 0.201334
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/zip/records.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Member {
  const std::uint8_t* data = nullptr;
  std::size_t compressed = 0;
  std::size_t size = 0;
  std::uint32_t crc = 0;
};

// The first member of the central directory, through the end record
// (an archive without a comment, as qvtool pack writes it).
bool FirstMember(const std::vector<std::uint8_t>& zip, Member& m) {
  using namespace qv::archive::zip;
  const std::span<const std::uint8_t> bytes(zip);
  if (zip.size() < EndRecord::kBytes) return false;
  const std::optional<EndRecord> end = ParseEndRecord(bytes.last(EndRecord::kBytes));
  if (!end || end->directory_offset > zip.size()) return false;
  const std::optional<CentralEntry> entry = ParseCentralEntry(bytes.subspan(end->directory_offset));
  if (!entry || entry->header_offset > zip.size()) return false;
  m.crc = entry->crc32;
  m.compressed = entry->packed_size;
  m.size = entry->size;
  const std::optional<LocalHeader> local = ParseLocalHeader(bytes.subspan(entry->header_offset));
  if (!local) return false;
  const std::size_t data = entry->header_offset + local->length();
  if (data + m.compressed > zip.size()) return false;
  m.data = &zip[data];
  return true;
}

bool Libdeflate(const Member& m, std::vector<std::uint8_t>& out, libdeflate_decompressor* d) {
  std::size_t got = 0;
  if (libdeflate_deflate_decompress(d, m.data, m.compressed, out.data(), out.size(), &got) != LIBDEFLATE_SUCCESS)
    return false;
  return got == m.size && libdeflate_crc32(0, out.data(), got) == m.crc;
}

bool Zlib(const Member& m, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<std::uint8_t*>(m.data);
  z.avail_in = static_cast<uInt>(m.compressed);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const std::size_t got = z.total_out;
  inflateEnd(&z);
  return rc == Z_STREAM_END && got == m.size && crc32(0, out.data(), static_cast<uInt>(got)) == m.crc;
}

template <typename Run>
double MedianSeconds(int runs, const Run& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    if (!run()) {
      std::fprintf(stderr, "inflate_peers: a peer fails on the member\n");
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_peers ARCHIVE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Member m;
  if (!FirstMember(zip, m)) {
    std::fprintf(stderr, "inflate_peers: %s: no deflated first member found\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> out(m.size);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::printf("libdeflate %.6f\n", MedianSeconds(runs, [&] { return Libdeflate(m, out, d); }));
  std::printf("zlib %.6f\n", MedianSeconds(runs, [&] { return Zlib(m, out); }));
  libdeflate_free_decompressor(d);
  return 0;
}
