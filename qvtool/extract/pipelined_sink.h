// An OutputSink in front of another that writes on a thread of its own, so
// that the write system calls of a large member run beside its decoding.
// The bytes given are gathered in one of two buffers; a full one goes to
// the output thread, which hands it to the inner sink while the caller
// fills the other. A member expected to be smaller than kPipelineBytes
// goes straight through on the calling thread.
//
// A write the inner sink refuses fails the Write that next hands a buffer
// over, and Finish; the inner sink keeps its error_number as when it is
// written to directly, and this sink's (and the result's) takes it. Finish
// must be called once the member is decoded: it writes the rest, waits for
// the thread and settles the member's result.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "qvtool/extract/member_decoder.h"

namespace qv::host_zip {

class PipelinedSink final : public OutputSink {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{512} << 10;
  static constexpr std::uint64_t kPipelineBytes = std::uint64_t{1} << 20;

  PipelinedSink(OutputSink& inner, std::uint64_t expected_size);
  ~PipelinedSink() override;
  PipelinedSink(const PipelinedSink&) = delete;
  PipelinedSink& operator=(const PipelinedSink&) = delete;

  bool Write(std::span<const std::uint8_t> bytes) override;
  // Writes what is gathered and waits for the output thread. A write that
  // failed behind the decoding fails the member as the decoder would have
  // on meeting it (kWriteFailed, with the inner sink's errno), except a
  // member that already gave more than its declared size, whose last write
  // was the failing one or later.
  void Finish(DecodeResult& decoded);

 private:
  // Gives the filled buffer to the output thread once it has finished the
  // previous one; false when a write has failed.
  bool HandOver();
  void Run();

  OutputSink& inner_;
  std::unique_ptr<std::uint8_t[]> buffers_[2];
  int filling_ = 0;
  std::size_t filled_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  int handed_ = -1;  // the buffer the output thread writes, -1 none
  std::size_t handed_size_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qv::host_zip
