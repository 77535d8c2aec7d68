/*
 * Lets decoding go on while earlier output is written: the caller fills one of two buffers as a
 * thread writes the other to the inner sink. Output expected to be smaller than kPipelineBytes
 * gets no thread and goes straight through. `handed_` passes the turn: a buffer's index while the
 * thread has it, -1 once written. A failed write shows at a later hand-over or in Finish, which
 * must follow the last Write, as the destructor drops a part-filled buffer.
 */
#include "qvtool/extract/pipelined_sink.h"

#include <algorithm>
#include <cstring>

namespace qv::host_zip {

PipelinedSink::PipelinedSink(OutputSink& inner, std::uint64_t expected_size) : inner_(inner) {
  if (expected_size < kPipelineBytes) return;
  buffers_[0] = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
  buffers_[1] = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
  thread_ = std::thread(&PipelinedSink::Run, this);
}

PipelinedSink::~PipelinedSink() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool PipelinedSink::Write(std::span<const std::uint8_t> bytes) {
  if (!thread_.joinable()) {
    if (inner_.Write(bytes)) return true;
    error_number = inner_.error_number;
    return false;
  }
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), kBufferBytes - filled_);
    std::memcpy(buffers_[filling_].get() + filled_, bytes.data(), piece);
    filled_ += piece;
    bytes = bytes.subspan(piece);
    if (filled_ == kBufferBytes && !HandOver()) return false;
  }
  return true;
}

bool PipelinedSink::HandOver() {
  std::unique_lock lock(mutex_);
  // Until the other buffer is written it can't be refilled, and `failed_` doesn't yet tell how
  // that write went.
  changed_.wait(lock, [this] { return handed_ < 0; });
  if (failed_) {
    error_number = inner_.error_number;
    return false;
  }
  handed_ = filling_;
  handed_size_ = filled_;
  lock.unlock();
  changed_.notify_all();
  filling_ ^= 1;
  filled_ = 0;
  return true;
}

void PipelinedSink::Finish(DecodeResult& decoded) {
  if (!thread_.joinable()) return;
  if (filled_ > 0) (void)HandOver();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return handed_ < 0; });
  // kTooMuchData stands even if a write failed; any other status, success included, gives way to
  // kWriteFailed.
  if (failed_ && decoded.status != DecodeStatus::kTooMuchData) {
    decoded.status = DecodeStatus::kWriteFailed;
    decoded.error_number = inner_.error_number;
  }
}

void PipelinedSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_ >= 0 || stopping_; });
    // Tested instead of `stopping_`, so a buffer handed over before the stop is still written.
    if (handed_ < 0) return;
    const std::span<const std::uint8_t> bytes(buffers_[handed_].get(), handed_size_);
    lock.unlock();
    const bool ok = inner_.Write(bytes);
    lock.lock();
    if (!ok) failed_ = true;
    handed_ = -1;
    changed_.notify_all();
  }
}

}  // namespace qv::host_zip
