// The pieces run in the ordered pool (ordered_pool.h): each slot of its
// ring keeps a PieceInflater and what it found, reused from piece to piece;
// the calling thread proves each piece's start, resolves its markers, goes
// on with a piece that stopped full, and writes.
#include "qvtool/extract/parallel_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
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
    if (bytes.empty()) return true;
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

// What piece i hands the next: where its last block ended and the 32 KiB
// before that, once known.
struct Handoff {
  std::size_t piece = ~std::size_t{0};  // the piece it is of (a ring of them)
  BlockStart end;
  bool ended = false;  // the stream ended in it, or before it
  Window last{};
};

// What a worker left in a slot of the ring.
struct Slot {
  enum class Left {
    kNothing,   // the piece holds no block start, or the stream ended before it
    kResolved,  // proven and resolved: `resolved`, then the piece's Plain()
    kGoesOn,    // proven and resolved so far, full: the calling thread decodes on
    kAgain,     // the calling thread decodes it from `before.end`
  } left = Left::kNothing;
  PieceInflater piece;
  Stop stop = Stop::kNoStart;
  Handoff before;  // the piece before's
  std::span<const std::uint8_t> resolved;
  std::uint32_t resolved_crc = 0;
  std::uint32_t plain_crc = 0;
};

// The last 32 KiB of `before`, then `middle`, then `last`.
void KeepLast(Window& window, const Window& before, std::span<const std::uint8_t> middle,
              std::span<const std::uint8_t> last) {
  std::size_t need = kDeflateWindow;
  for (const std::span<const std::uint8_t> part : {last, middle, std::span<const std::uint8_t>(before)}) {
    const std::size_t take = std::min(need, part.size());
    if (take == 0) continue;
    std::memcpy(window.data() + need - take, part.data() + part.size() - take, take);
    need -= take;
    if (need == 0) return;
  }
}

// The first byte of each piece. The first pieces are smaller, a sixteenth
// of the others growing by an eighth from one to the next: a piece takes
// about eight times as long to decode as to write, so each one is decoded
// by the time the writing reaches it, and the writing starts at once.
std::vector<std::uint64_t> PieceStarts(std::uint64_t size, std::uint64_t piece_bytes) {
  std::vector<std::uint64_t> starts;
  std::uint64_t piece = std::max<std::uint64_t>(1, piece_bytes / 16);
  for (std::uint64_t at = 0; at < size; at += piece) {
    starts.push_back(at);
    piece = std::min(piece_bytes, piece + std::max<std::uint64_t>(1, piece / 8));
  }
  return starts;
}

class Splitter {
 public:
  Splitter(const PackedSource& source, std::uint64_t declared_size, OutputSink& sink, const InflateSplit& split)
      : source_(source),
        split_(split),
        cap_(static_cast<std::size_t>(split.piece_bytes * kCapPerPiece)),
        starts_(PieceStarts(source.size, split.piece_bytes)),
        window_(split.threads + 2),
        slots_(window_),
        handoffs_(window_),
        output_(sink, declared_size) {}

  ParallelInflate Run() {
    OrderedWork work;
    work.in_order.assign(starts_.size(), false);
    work.run = [this](std::size_t i, unsigned) { Decode(i); };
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
  // The first bit of piece i.
  std::uint64_t Boundary(std::size_t i) const { return i >= starts_.size() ? kNoEnd : starts_[i] * 8; }

  // On a worker: piece i decoded from its first block start that decodes,
  // proven against the piece before's end once that is known, and resolved.
  void Decode(std::size_t i) {
    static constexpr Window kZeros{};  // before the stream, as a zeroed window reads
    Slot& slot = slots_[i % window_];
    slot.left = Slot::Left::kNothing;
    slot.stop = Stop::kNoStart;
    slot.before = {0, {}, false, kZeros};
    if (i == 0) {
      slot.piece.Begin(source_, {}, kZeros);
      slot.stop = slot.piece.Run(Boundary(1), cap_);
    } else if (!finished_.load(std::memory_order_relaxed)) {
      slot.stop = slot.piece.Find(source_, Boundary(i), Boundary(i + 1), Boundary(i + 1), cap_);
    }
    if (i > 0 && !AwaitHandoff(i - 1, slot.before)) return;
    const Handoff& before = slot.before;
    if (before.ended || before.end.key >= Boundary(i + 1)) {
      Publish(i, before.end, before.ended, before.last);
      return;
    }
    const bool decoded = slot.stop == Stop::kBoundary || slot.stop == Stop::kStreamEnd || slot.stop == Stop::kFull;
    const BlockStart& start = slot.piece.start();
    if (!decoded || (i > 0 && (start.key != before.end.key || start.stored != before.end.stored || before.end.final))) {
      slot.left = Slot::Left::kAgain;
      return;
    }
    if (slot.stop == Stop::kFull) {
      slot.piece.ResolveWindow(before.last);
      slot.left = Slot::Left::kGoesOn;
    } else {
      // What the next piece needs first, then the rest.
      const std::span<const std::uint16_t> marked = slot.piece.Marked();
      const std::span<const std::uint16_t> marked_tail = marked.last(std::min(marked.size(), kDeflateWindow));
      std::uint8_t tail[kDeflateWindow];
      for (std::size_t k = 0; k < marked_tail.size(); ++k)
        tail[k] = marked_tail[k] < kMarker ? static_cast<std::uint8_t>(marked_tail[k])
                                           : before.last[marked_tail[k] - kMarker];
      Window last;
      KeepLast(last, before.last, {tail, marked_tail.size()}, slot.piece.Plain());
      Publish(i, slot.piece.next(), slot.stop == Stop::kStreamEnd, last);
      slot.left = Slot::Left::kResolved;
    }
    slot.resolved = slot.piece.ResolveMarked(before.last);
    slot.resolved_crc = Crc32(slot.resolved);
    slot.plain_crc = Crc32(slot.piece.Plain());
  }

  // Waits for piece i's handoff and copies it; false when the member is
  // decided (or left undecided) without it.
  bool AwaitHandoff(std::size_t i, Handoff& copy) {
    std::unique_lock lock(mutex_);
    published_.wait(lock,
                    [&] { return handoffs_[i % window_].piece == i || finished_.load(std::memory_order_relaxed); });
    if (handoffs_[i % window_].piece != i) return false;
    copy = handoffs_[i % window_];
    return true;
  }

  void Publish(std::size_t i, const BlockStart& end, bool ended, const Window& last) {
    {
      const std::lock_guard lock(mutex_);
      Handoff& h = handoffs_[i % window_];
      h.end = end;
      h.ended = ended;
      h.last = last;
      h.piece = i;
    }
    published_.notify_all();
  }

  void Finish() {
    {
      const std::lock_guard lock(mutex_);
      finished_.store(true, std::memory_order_relaxed);
    }
    published_.notify_all();
  }

  // On the calling thread, in order.
  void Take(std::size_t i) {
    if (ended_ || undecided_ || output_.failed()) return;
    Slot& slot = slots_[i % window_];
    switch (slot.left) {
      case Slot::Left::kNothing: return;
      case Slot::Left::kResolved:
        if (!Add(slot.resolved, slot.resolved_crc) || !Add(slot.piece.Plain(), slot.plain_crc)) return;
        if (slot.stop == Stop::kStreamEnd) ended_ = true;
        return;
      case Slot::Left::kGoesOn:
        if (!Add(slot.resolved, slot.resolved_crc) || !Add(slot.piece.Plain(), slot.plain_crc)) return;
        GoOn(i, slot.piece, slot.stop, slot.before.last);
        return;
      case Slot::Left::kAgain:
        again_.Begin(source_, slot.before.end, slot.before.last);
        GoOn(i, again_, Stop::kFull, slot.before.last);
        return;
    }
  }

  // Piece i decoded on here from where `piece` stopped, up to its end;
  // its handoff made from what it gave.
  void GoOn(std::size_t i, PieceInflater& piece, Stop stop, const Window& before) {
    const std::uint64_t end = Boundary(i + 1);
    while (stop == Stop::kFull) {
      piece.Take();
      piece.ResolveWindow(before);
      stop = piece.Run(end, cap_);
      if (stop != Stop::kBoundary && stop != Stop::kStreamEnd && stop != Stop::kFull) {
        Undecided();
        return;
      }
      const std::span<const std::uint16_t> marked = piece.Marked();
      resolved_.resize(marked.size());
      for (std::size_t k = 0; k < marked.size(); ++k)
        resolved_[k] = marked[k] < kMarker ? static_cast<std::uint8_t>(marked[k]) : before[marked[k] - kMarker];
      if (!Add(resolved_, Crc32(resolved_)) || !Add(piece.Plain(), Crc32(piece.Plain()))) return;
    }
    if (stop == Stop::kStreamEnd) ended_ = true;
    Publish(i, piece.next(), ended_, output_.last());
  }

  // The bytes to the output; false (the member undecided) past its limit.
  bool Add(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    if (!output_.Add(bytes, crc)) {
      Undecided();
      return false;
    }
    if (output_.failed()) {
      Finish();
      return false;
    }
    return true;
  }

  void Undecided() {
    undecided_ = true;
    Finish();
  }

  const PackedSource source_;
  const InflateSplit split_;
  const std::size_t cap_;
  const std::vector<std::uint64_t> starts_;
  const std::size_t window_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable published_;
  std::vector<Handoff> handoffs_;
  OrderedOutput output_;
  PieceInflater again_;  // a piece decoded again from its true start
  std::vector<std::uint8_t> resolved_;
  bool ended_ = false;
  bool undecided_ = false;
  std::atomic<bool> finished_ = false;  // decided: the workers have nothing left to do
};

}  // namespace

bool InflatesOnThreads(const InflateSplit& split, std::uint64_t packed_size) {
  // Two workers of 16-bit symbols decode text about as fast as one thread
  // of bytes: three threads at least.
  return split.threads >= kLeastThreads && split.piece_bytes > 0 && packed_size >= split.least_packed &&
         packed_size > split.piece_bytes;
}

ParallelInflate InflateOnThreads(const PackedSource& source, std::uint64_t declared_size, OutputSink& sink,
                                 const InflateSplit& split) {
  return Splitter(source, declared_size, sink, split).Run();
}

}  // namespace qv::host_zip
