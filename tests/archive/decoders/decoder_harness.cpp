// The decoder harness and the stream-making helpers of the decoder suites.
#include "decoder_harness.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <queue>
#include <stdexcept>

#include "tests/support/scratch_dir.h"


namespace qv::test {
using namespace archive;  // the decoders under test
namespace {

// The files of every run live in one scratch directory, removed at exit.
void EnterScratchDirectory() {
  static test::ScratchDir scratch;
}

// Written as a new file each time: truncating a file that holds data makes
// some file systems write it back at once.
void WriteNewFile(const char* name, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::filesystem::remove(name);
  Bytes bytes(a.begin(), a.end());
  bytes.insert(bytes.end(), b.begin(), b.end());
  test::WriteFileBytes(name, bytes);
}

std::vector<std::int64_t>& ProgressLog() {
  static std::vector<std::int64_t> log;
  return log;
}
void RecordProgress(void*, std::int64_t bytes) { ProgressLog().push_back(bytes); }

}  // namespace

Bytes EndRecord() {
  Bytes record(22, 0);
  record[0] = 'P';
  record[1] = 'K';
  record[2] = 5;
  record[3] = 6;
  return record;
}

Decoded Decoder::Run(Method method, std::span<const std::uint8_t> stream, const DecodeOptions& options) {
  EnterScratchDirectory();
  archive_ = platform::File();
  output_ = platform::File();
  WriteNewFile("stream.bin", stream, options.trailer);
  WriteNewFile("out.bin", {}, {});
  auto opened = platform::File::OpenRead("stream.bin");
  auto created = options.fail_writes ? platform::File::OpenRead("out.bin") : platform::File::Create("out.bin");
  if (!opened.ok() || !created.ok()) throw std::runtime_error("cannot open scratch files");
  archive_ = std::move(opened.value);
  output_ = std::move(created.value);

  window_.assign(method == Method::kInflate64 ? kDeflate64WindowSize : kWindowSize, 0);
  io_ = MemberIo{};
  io_.archive = &archive_;
  io_.output = &output_;
  io_.window = window_.data();
  io_.compressed_size = options.compressed_size >= 0 ? options.compressed_size : static_cast<std::int64_t>(stream.size());
  io_.uncompressed_size = options.uncompressed_size;
  io_.flags = options.flags;
  io_.shrink_output_block = options.shrink_output_block;
  io_.crc = 0xFFFFFFFFu;

  Decoded d;
  ProgressLog().clear();
  io_.progress = &RecordProgress;
  switch (method) {
    case Method::kInflate: d.rc = Inflate(io_); break;
    case Method::kInflate64: d.rc = Inflate64(io_); break;
    case Method::kExplode: d.rc = Explode(io_); break;
    case Method::kUnshrink: d.rc = Unshrink(io_); break;
  }
  d.progress = ProgressLog();
  if (output_.Close() != platform::DosError::kNone) throw std::runtime_error("cannot close the scratch output");
  d.output = test::ReadFileBytes("out.bin");
  d.crc = ~io_.crc;
  d.io = &io_;
  return d;
}

Decoded Decode(Method method, std::span<const std::uint8_t> stream, const DecodeOptions& options) {
  static Decoder decoder;
  return decoder.Run(method, stream, options);
}

std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
  std::array<std::uint32_t, 18> count{};
  for (std::uint8_t l : lengths) ++count[l];
  count[0] = 0;
  std::array<std::uint32_t, 18> next{};
  std::uint32_t code = 0;
  for (unsigned len = 1; len < 18; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  return codes;
}

std::vector<std::uint8_t> CodeLengthsFor(std::span<const std::uint32_t> frequencies, unsigned max_length) {
  std::vector<std::uint64_t> freq(frequencies.begin(), frequencies.end());
  for (auto& f : freq) f = std::max<std::uint64_t>(f, 1);
  for (;;) {
    // Huffman's construction over (weight, node); parents recorded per node.
    std::size_t n = freq.size();
    std::vector<std::size_t> parent(2 * n, 0);
    using Item = std::pair<std::uint64_t, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    for (std::size_t i = 0; i < n; ++i) heap.push({freq[i], i});
    std::size_t next = n;
    while (heap.size() > 1) {
      Item a = heap.top();
      heap.pop();
      Item b = heap.top();
      heap.pop();
      parent[a.second] = parent[b.second] = next;
      heap.push({a.first + b.first, next++});
    }
    std::vector<std::uint8_t> lengths(n);
    unsigned longest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned depth = 0;
      for (std::size_t p = i; p != next - 1; p = parent[p]) ++depth;
      lengths[i] = static_cast<std::uint8_t>(depth == 0 ? 1 : depth);
      longest = std::max(longest, depth);
    }
    if (longest <= max_length) return lengths;
    for (auto& f : freq) f = (f >> 1) | 1;
  }
}

}  // namespace qv::test
