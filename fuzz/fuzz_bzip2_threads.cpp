// bzip2 on several threads against one thread, on arbitrary bytes: byte 0
// picks the workers (2 to 4) and, with its top bit, a budget of output
// held below 8 MiB; byte 1 the count of false block marks to
// plant (0 to 7), bytes 2 to 4 the byte limit (0xFFFFFF: none), then 4
// bytes for each mark (its bit offset, taken modulo the stream's bits), then
// the stream. Both ways end with the same status and detail and give the
// same bytes, save that where the stream fails the threads may have given
// more after what one thread gave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "methods/decoders.h"

namespace {

// Counts what it is given and hashes it, and the first `prefix` bytes apart.
class HashingSink final : public qv::methods::ByteSink {
 public:
  explicit HashingSink(std::uint64_t prefix = 0) : prefix_(prefix) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    for (const std::uint8_t b : bytes) {
      hash = (hash ^ b) * 0x100000001B3ull;
      if (++written == prefix_) prefix_hash = hash;
    }
    return true;
  }
  std::uint64_t written = 0;
  std::uint64_t hash = 0xCBF29CE484222325ull;
  std::uint64_t prefix_hash = 0xCBF29CE484222325ull;

 private:
  std::uint64_t prefix_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const unsigned threads = 2 + data[0] % 3;
  const std::uint64_t budget = data[0] & 0x80 ? std::uint64_t{data[0] & 0x7Fu} << 16 : qv::methods::kBzip2HeldBudget;
  const std::size_t planted_count = data[1] % 8;
  const std::uint32_t declared = data[2] | data[3] << 8 | std::uint32_t{data[4]} << 16;
  const std::uint64_t limit = declared == 0xFFFFFF ? qv::methods::kSizeUnknown : declared;
  if (size < 5 + 4 * planted_count) return 0;
  const std::span<const std::uint8_t> stream(data + 5 + 4 * planted_count, size - 5 - 4 * planted_count);
  if (stream.empty()) return 0;
  std::vector<std::uint64_t> planted;
  for (std::size_t i = 0; i < planted_count; ++i) {
    const std::uint8_t* p = data + 5 + 4 * i;
    const std::uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
    planted.push_back(v % (8 * stream.size()));
  }
  std::sort(planted.begin(), planted.end());

  qv::methods::MemorySource source(stream);
  qv::methods::RangeReader one_in(source, 0, stream.size());
  HashingSink one_sink;
  qv::methods::Output one_out(one_sink, limit);
  const auto one = qv::methods::DecodeBzip2(one_in, one_out);

  qv::methods::RangeReader threads_in(source, 0, stream.size());
  HashingSink threads_sink(one_sink.written);
  qv::methods::Output threads_out(threads_sink, limit);
  const qv::methods::ReaderOpener reopen = [&] {
    return std::make_unique<qv::methods::RangeReader>(source, 0, stream.size());
  };
  const auto many = qv::methods::DecodeBzip2OnThreads(threads_in, reopen, threads_out,
                                                       {.threads = threads, .planted_marks = planted, .held_budget = budget});

  if (one.status != many.status || one.detail != many.detail) std::abort();
  using qv::methods::DecodeStatus;
  if (one.ok() || one.status == DecodeStatus::kTooMuchData) {
    if (threads_sink.written != one_sink.written || threads_sink.hash != one_sink.hash) std::abort();
  } else if (threads_sink.written < one_sink.written || threads_sink.prefix_hash != one_sink.hash) {
    std::abort();
  }
  return 0;
}
