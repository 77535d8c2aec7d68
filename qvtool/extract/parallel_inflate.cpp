// The pieces run in the ordered pool (ordered_pool.h): each slot of its
// ring keeps a PieceInflater and what it found, reused from piece to piece;
// the calling thread proves each piece's start, resolves its markers, goes
// on with a piece that stopped full, and writes.
#include "qvtool/extract/parallel_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "archive/crc32.h"
#include "archive/member_io.h"
#include "qvtool/extract/ordered_pool.h"

namespace qv::host_zip {
namespace {

using Stop = PieceInflater::Stop;
using Window = std::array<std::uint8_t, kDeflateWindow>;

// Output a piece holds before Run hands it over: 16 pieces' worth.
constexpr std::size_t kCapPerPiece = 16;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return ~archive::Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size());
}

// The bytes decoded so far: their count and CRC, the last 32 KiB, and the
// writes to the sink, which end on multiples of the one-thread decoder's
// window until Finish.
class OrderedOutput {
 public:
  OrderedOutput(OutputSink& sink, std::uint64_t limit) : sink_(sink), limit_(limit) { pending_.reserve(kFlush); }

  // False, with nothing added, when the bytes would pass the limit.
  bool Add(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    if (bytes.size() > limit_ - total_) return false;
    crc_ = static_cast<std::uint32_t>(crc32_combine64(crc_, crc, static_cast<z_off64_t>(bytes.size())));
    total_ += bytes.size();
    Remember(bytes);
    if (failed_) return true;
    if (!pending_.empty() || bytes.size() < kFlush) {
      const std::size_t fill = std::min(bytes.size(), kFlush - pending_.size());
      pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fill));
      bytes = bytes.subspan(fill);
      if (pending_.size() < kFlush) return true;
      Give(pending_);
      pending_.clear();
    }
    const std::size_t whole = bytes.size() / kFlush * kFlush;
    Give(bytes.first(whole));
    pending_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
    return true;
  }
  void Finish() {
    Give(pending_);
    pending_.clear();
  }

  const Window& last() const { return last_; }
  std::uint64_t total() const { return total_; }
  std::uint32_t crc() const { return crc_; }
  std::uint64_t given() const { return given_; }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kFlush = archive::kLargeInflateWindowSize;

  void Give(std::span<const std::uint8_t> bytes) {
    if (failed_ || bytes.empty()) return;
    if (!sink_.Write(bytes)) {
      failed_ = true;
      return;
    }
    given_ += bytes.size();
  }
  void Remember(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= kDeflateWindow) {
      std::memcpy(last_.data(), bytes.data() + bytes.size() - kDeflateWindow, kDeflateWindow);
      return;
    }
    std::memmove(last_.data(), last_.data() + bytes.size(), kDeflateWindow - bytes.size());
    std::memcpy(last_.data() + kDeflateWindow - bytes.size(), bytes.data(), bytes.size());
  }

  OutputSink& sink_;
  const std::uint64_t limit_;
  std::vector<std::uint8_t> pending_;
  Window last_{};  // the window before the stream: zeros
  std::uint64_t total_ = 0;
  std::uint64_t given_ = 0;
  std::uint32_t crc_ = 0;
  bool failed_ = false;
};

// What a worker left in a slot of the ring.
struct Slot {
  PieceInflater piece;
  Stop stop = Stop::kNoStart;
  std::uint32_t plain_crc = 0;
};

class Splitter {
 public:
  Splitter(const PackedSource& source, std::uint64_t declared_size, OutputSink& sink, const InflateSplit& split)
      : source_(source),
        split_(split),
        cap_(static_cast<std::size_t>(split.piece_bytes * kCapPerPiece)),
        count_(static_cast<std::size_t>((source.size + split.piece_bytes - 1) / split.piece_bytes)),
        window_(split.threads + 2),
        slots_(window_),
        output_(sink, declared_size) {}

  ParallelInflate Run() {
    OrderedWork work;
    work.in_order.assign(count_, false);
    work.run = [this](std::size_t i, unsigned) { Search(i); };
    work.take = [this](std::size_t i) { Take(i); };
    RunOrdered(work, split_.threads, window_);
    ParallelInflate result;
    if (ended_ && !undecided_) output_.Finish();
    result.outcome = output_.failed()        ? ParallelInflate::Outcome::kWriteFailed
                     : ended_ && !undecided_ ? ParallelInflate::Outcome::kDone
                                             : ParallelInflate::Outcome::kUndecided;
    result.bytes = output_.total();
    result.crc = output_.crc();
    result.given = output_.given();
    return result;
  }

 private:
  std::uint64_t Boundary(std::size_t i) const { return i >= count_ ? kNoEnd : i * split_.piece_bytes * 8; }

  // On a worker: piece i from its first block start that decodes.
  void Search(std::size_t i) {
    Slot& slot = slots_[i % window_];
    if (finished_.load(std::memory_order_relaxed)) {
      slot.stop = Stop::kNoStart;
      return;
    }
    if (i == 0) {
      static constexpr Window kZeros{};
      slot.piece.Begin(source_, {}, kZeros);
      slot.stop = slot.piece.Run(Boundary(1), cap_);
    } else {
      slot.stop = slot.piece.Find(source_, Boundary(i), Boundary(i + 1), Boundary(i + 1), cap_);
    }
    if (slot.stop == Stop::kBoundary || slot.stop == Stop::kStreamEnd || slot.stop == Stop::kFull)
      slot.plain_crc = Crc32(slot.piece.Plain());
  }

  // On the calling thread, in order.
  void Take(std::size_t i) {
    if (ended_ || undecided_ || output_.failed()) return;
    const std::uint64_t end = Boundary(i + 1);
    // A block that began in an earlier piece runs through this one.
    if (next_.key >= end) return;
    Slot& slot = slots_[i % window_];
    const bool proven =
        i == 0 || ((slot.stop == Stop::kBoundary || slot.stop == Stop::kStreamEnd || slot.stop == Stop::kFull) &&
                   slot.piece.start().key == next_.key && slot.piece.start().stored == next_.stored && !next_.final);
    if (proven) {
      const Window before = output_.last();
      if (!Emit(slot.piece, slot.stop, before, slot.plain_crc)) return;
      Continue(slot.piece, slot.stop, before, end);
    } else {
      const Window before = output_.last();
      again_.Begin(source_, next_, before);
      const Stop stop = again_.Run(end, cap_);
      if (!Emit(again_, stop, before, Crc32(again_.Plain()))) return;
      Continue(again_, stop, before, end);
    }
  }

  // A piece that stopped full runs on here up to its end.
  void Continue(PieceInflater& piece, Stop stop, const Window& before, std::uint64_t end) {
    while (stop == Stop::kFull && !undecided_ && !output_.failed()) {
      piece.Take();
      piece.ResolveWindow(before);
      stop = piece.Run(end, cap_);
      Emit(piece, stop, before, Crc32(piece.Plain()));
    }
  }

  // Writes a piece's output; false when the member is left undecided.
  bool Emit(const PieceInflater& piece, Stop stop, const Window& before, std::uint32_t plain_crc) {
    if (stop != Stop::kBoundary && stop != Stop::kStreamEnd && stop != Stop::kFull) return Undecided();
    const std::span<const std::uint16_t> marked = piece.Marked();
    if (!marked.empty()) {
      resolved_.resize(marked.size());
      for (std::size_t k = 0; k < marked.size(); ++k)
        resolved_[k] = marked[k] < kMarker ? static_cast<std::uint8_t>(marked[k]) : before[marked[k] - kMarker];
      if (!output_.Add(resolved_, Crc32(resolved_))) return Undecided();
    }
    if (!output_.Add(piece.Plain(), plain_crc)) return Undecided();
    if (stop == Stop::kBoundary) next_ = piece.next();
    if (stop == Stop::kStreamEnd) {
      ended_ = true;
      finished_.store(true, std::memory_order_relaxed);
    }
    return true;
  }

  bool Undecided() {
    undecided_ = true;
    finished_.store(true, std::memory_order_relaxed);
    return false;
  }

  const PackedSource source_;
  const InflateSplit split_;
  const std::size_t cap_;
  const std::size_t count_;
  const std::size_t window_;
  std::vector<Slot> slots_;
  OrderedOutput output_;
  PieceInflater again_;  // a piece decoded again from its true start
  std::vector<std::uint8_t> resolved_;
  BlockStart next_;  // where the next piece's first block begins: the stream's first, at bit 0
  bool ended_ = false;
  bool undecided_ = false;
  std::atomic<bool> finished_ = false;  // the workers have nothing left to find
};

}  // namespace

bool InflatesOnThreads(const InflateSplit& split, std::uint64_t packed_size) {
  return split.threads > 1 && split.piece_bytes > 0 && packed_size >= split.least_packed &&
         packed_size > split.piece_bytes;
}

ParallelInflate InflateOnThreads(const PackedSource& source, std::uint64_t declared_size, OutputSink& sink,
                                 const InflateSplit& split) {
  return Splitter(source, declared_size, sink, split).Run();
}

}  // namespace qv::host_zip
