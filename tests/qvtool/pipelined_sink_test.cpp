// The output thread in front of a member's file: the bytes arrive whole and
// in order whatever the sizes of the writes, and a write that fails behind
// the decoding fails the member as a direct write would have.
#include "qvtool/extract/pipelined_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "tests/support/sample_data.h"

namespace qv::host_zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps what it is given, and refuses with ENOSPC once it holds `room`
// bytes; remembers which threads wrote.
class RecordingSink final : public OutputSink {
 public:
  explicit RecordingSink(std::size_t room = SIZE_MAX) : room_(room) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > room_ - kept.size()) {
      error_number = ENOSPC;
      return false;
    }
    kept.insert(kept.end(), bytes.begin(), bytes.end());
    on_caller = on_caller && std::this_thread::get_id() == caller;
    return true;
  }
  Bytes kept;
  std::thread::id caller = std::this_thread::get_id();
  bool on_caller = true;

 private:
  std::size_t room_;
};

// Feeds `data` in writes of the given sizes, over and over.
bool Feed(OutputSink& sink, const Bytes& data, const std::vector<std::size_t>& sizes) {
  std::size_t at = 0;
  for (std::size_t i = 0; at < data.size(); ++i) {
    const std::size_t n = std::min(sizes[i % sizes.size()], data.size() - at);
    if (!sink.Write(std::span(data).subspan(at, n))) return false;
    at += n;
  }
  return true;
}

TEST(PipelinedSink, GivesEveryByteInOrder) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> writes;
    bool threaded;
  };
  const std::vector<Case> cases = {
      {1000, {767}, false},
      {PipelinedSink::kPipelineBytes - 1, {32768}, false},
      {PipelinedSink::kPipelineBytes, {32768}, true},
      {3 * PipelinedSink::kBufferBytes + 5, {1, 767, 262144, 4095}, true},
      {5 * PipelinedSink::kBufferBytes, {PipelinedSink::kBufferBytes * 2 + 3}, true},
  };
  for (const Case& c : cases) {
    const Bytes data = test::SampleBinary(c.size, static_cast<std::uint32_t>(c.size));
    RecordingSink inner;
    PipelinedSink sink(inner, c.size);
    ASSERT_TRUE(Feed(sink, data, c.writes)) << c.size;
    DecodeResult result;
    sink.Finish(result);
    EXPECT_TRUE(result.ok()) << c.size;
    EXPECT_TRUE(inner.kept == data) << c.size;
    EXPECT_EQ(inner.on_caller, !c.threaded) << c.size;
  }
}

TEST(PipelinedSink, AFailedWriteFailsTheMember) {
  const std::size_t size = 4 * PipelinedSink::kBufferBytes;
  const Bytes data = test::SampleText(size, 3);
  struct Case {
    std::size_t room;           // what the inner sink takes before it refuses
    DecodeStatus decoded;       // what the decoder said
    DecodeStatus expected;
  };
  const std::vector<Case> cases = {
      {PipelinedSink::kBufferBytes + 10, DecodeStatus::kOk, DecodeStatus::kWriteFailed},
      {size - 1, DecodeStatus::kOk, DecodeStatus::kWriteFailed},  // only the last buffer, at Finish
      {size - 1, DecodeStatus::kCrcMismatch, DecodeStatus::kWriteFailed},
      {size - 1, DecodeStatus::kTooMuchData, DecodeStatus::kTooMuchData},
      {size, DecodeStatus::kOk, DecodeStatus::kOk},
  };
  for (const Case& c : cases) {
    RecordingSink inner(c.room);
    PipelinedSink sink(inner, size);
    const bool fed = Feed(sink, data, {32768});
    DecodeResult result;
    result.status = fed ? c.decoded : DecodeStatus::kWriteFailed;
    sink.Finish(result);
    EXPECT_EQ(result.status, c.expected) << c.room;
    if (c.expected == DecodeStatus::kWriteFailed) {
      EXPECT_EQ(inner.error_number, ENOSPC) << c.room;
      EXPECT_EQ(result.error_number, ENOSPC) << c.room;
    }
    if (!fed) {
      EXPECT_EQ(sink.error_number, ENOSPC) << c.room;
    }
    // What was taken is the start of the data, in whole buffers.
    EXPECT_TRUE(std::equal(inner.kept.begin(), inner.kept.end(), data.begin())) << c.room;
    EXPECT_EQ(inner.kept.size() % PipelinedSink::kBufferBytes, 0u) << c.room;
  }
}

}  // namespace
}  // namespace qv::host_zip
