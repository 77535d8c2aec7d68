// Method 12 on several threads. A bzip2 stream's blocks depend on nothing
// before them, so each may be decoded on its own: the stream is cut at every
// mark found, each piece from a block mark to the next mark becomes a
// stream of one block of its own ("BZh" and the level, the piece shifted to
// start on a byte, the end mark, the block's CRC as the combined one) that
// libbz2 decodes on a worker, and the calling thread takes the pieces in
// order and writes them. What the pieces not yet written hold is kept to a
// budget (how.held_budget): a worker waits before each further part of its
// block's output while the budget is spent, unless its piece is the one the
// calling thread waits for, which always goes on, so the order is never
// stuck; a block is written only once libbz2 has checked it whole.
//
// The output is exactly what DecodeBzip2 gives. A piece is taken only from
// where the one before ended, and only when libbz2 ended its stream on the
// piece's last byte: the block that starts there then ends exactly where the
// piece does, since every mark is found and so none lies between (the end
// mark appended cannot join the piece's last bits into a mark that libbz2
// would stop at, nor be read in part as data with a mark after it: see
// kMarksOverlapLittle). A piece cut short by a mark inside its block's data
// is joined to the next. Anything else (a damaged block, a truncated
// stream, a combined CRC that does not match, no mark for longer than any
// block, a block that would go past the byte limit) is left to DecodeBzip2,
// from the start of the stream, its first bytes already written dropped.
#include <bzlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "methods/bzip2_marks.h"
#include "methods/decoders.h"

namespace qv::methods {
namespace {

constexpr std::size_t kReadPiece = 1u << 20;
// Past any block's compressed size (at most 900 000 symbols of at most 20
// bits each, and its tables: under 2.3 MB).
constexpr std::size_t kLongestPiece = 4u << 20;
// Marks inside one block's data joined over before giving up on a piece.
constexpr int kMostJoins = 8;
// The longest k < 48 for which the last k bits of `mark` are the first k
// of the end mark (0: none).
constexpr unsigned EndMarkOverlap(std::uint64_t mark) {
  unsigned longest = 0;
  for (unsigned k = 1; k < kBzip2MarkBits; ++k)
    if ((mark & ((std::uint64_t{1} << k) - 1)) == kBzip2EndMark >> (kBzip2MarkBits - k)) longest = k;
  return longest;
}
// Whether bits j.. of the end mark (j = 1 to 7: libbz2 took its first j as
// data, the last byte's padding after it) begin either mark.
constexpr bool EndMarkTailStartsAMark() {
  for (unsigned j = 1; j < 8; ++j) {
    const unsigned rest = kBzip2MarkBits - j;
    const std::uint64_t tail = kBzip2EndMark & ((std::uint64_t{1} << rest) - 1);
    if (tail == kBzip2BlockMark >> j || tail == kBzip2EndMark >> j) return true;
  }
  return false;
}
// A mark made of a piece's last d bits and the appended end mark's first
// 48 - d: none ends in the end mark's start but the end mark itself, by up
// to 3 bits. Up to 2 bits, the real bits after the piece (a mark, whose
// first two bits both marks share) would make it a mark found, so it is
// not there; at 3, libbz2 would end its stream 45 bits early, which the
// count of bytes it read tells. Nor can the appended mark, a few of its bits
// read as data, leave a mark after them.
constexpr bool kMarksOverlapLittle =
    EndMarkOverlap(kBzip2BlockMark) == 0 && EndMarkOverlap(kBzip2EndMark) == 3 &&
    (kBzip2BlockMark >> (kBzip2MarkBits - 2)) == (kBzip2EndMark >> (kBzip2MarkBits - 2)) && !EndMarkTailStartsAMark();
static_assert(kMarksOverlapLittle);

constexpr std::size_t kOutputPart = 1u << 20;
constexpr std::uint64_t kHeaderBits = 32;  // "BZh" and the level
constexpr unsigned kCrcBits = 32;

// Bits appended to a byte vector, highest first, the last byte padded with zeros.
class BitAppender {
 public:
  explicit BitAppender(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Put(std::uint64_t value, unsigned count) {
    while (count-- > 0) {
      pending_ = static_cast<std::uint8_t>(pending_ << 1 | ((value >> count) & 1u));
      if (++pending_bits_ == 8) {
        bytes_.push_back(pending_);
        pending_ = 0;
        pending_bits_ = 0;
      }
    }
  }
  void Finish() {
    if (pending_bits_ > 0) bytes_.push_back(static_cast<std::uint8_t>(pending_ << (8 - pending_bits_)));
  }

 private:
  std::vector<std::uint8_t>& bytes_;
  std::uint8_t pending_ = 0;
  unsigned pending_bits_ = 0;
};

// The bits of the stream from one mark to the next, and what became of them.
struct Piece {
  std::uint64_t ordinal = 0;  // its place in the order the pieces were cut in
  std::uint64_t start = 0;    // bit offsets in the stream
  std::uint64_t end = 0;
  bool end_mark = false;            // starts at the end mark
  std::vector<std::uint8_t> bytes;  // the stream's bytes from start / 8 up to (end + 7) / 8

  bool decoded = false;
  bool ok = false;            // one whole block, ending on the piece's last bit
  bool may_join = false;      // libbz2 wanted bits past the piece's end
  std::uint32_t block_crc = 0;
  // The block's bytes in parts of kOutputPart, each counted against the
  // budget as it is made.
  std::vector<std::vector<std::uint8_t>> output;

  unsigned first_bit() const { return static_cast<unsigned>(start % 8); }
};

// Asked before each part of a block's output is made: true once the part
// may be held, false when the decoding is to stop.
using PartGate = std::function<bool()>;

void DecodeAsOneBlock(std::uint8_t level, Piece& piece, const PartGate& take_part) {
  const std::uint64_t bits = piece.end - piece.start;
  if (bits < kBzip2MarkBits + kCrcBits) {
    piece.may_join = true;
    return;
  }
  const std::span<const std::uint8_t> in(piece.bytes);
  const unsigned shift = piece.first_bit();
  piece.block_crc = static_cast<std::uint32_t>(ReadBitsAt(in, shift + kBzip2MarkBits, kCrcBits));

  std::vector<std::uint8_t> stream{'B', 'Z', 'h', level};
  const std::size_t whole = static_cast<std::size_t>(bits / 8);
  stream.reserve(stream.size() + whole + 12);
  if (shift == 0) {
    stream.insert(stream.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(whole));
  } else {
    for (std::size_t j = 0; j < whole; ++j)
      stream.push_back(static_cast<std::uint8_t>(in[j] << shift | in[j + 1] >> (8 - shift)));
  }
  BitAppender tail(stream);
  const auto rest = static_cast<unsigned>(bits % 8);
  tail.Put(ReadBitsAt(in, shift + 8 * whole, rest), rest);
  tail.Put(kBzip2EndMark, kBzip2MarkBits);
  tail.Put(piece.block_crc, kCrcBits);
  tail.Finish();

  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return;
  z.next_in = reinterpret_cast<char*>(stream.data());
  z.avail_in = static_cast<unsigned>(stream.size());
  int rc = BZ_OK;
  for (;;) {
    if (!take_part()) break;
    std::vector<std::uint8_t>& part = piece.output.emplace_back(kOutputPart);
    z.next_out = reinterpret_cast<char*>(part.data());
    z.avail_out = static_cast<unsigned>(part.size());
    rc = BZ2_bzDecompress(&z);
    part.resize(part.size() - z.avail_out);
    if (rc != BZ_OK || (z.avail_in == 0 && z.avail_out != 0)) break;
  }
  const std::uint64_t consumed = std::uint64_t{z.total_in_hi32} << 32 | z.total_in_lo32;
  BZ2_bzDecompressEnd(&z);
  piece.ok = rc == BZ_STREAM_END && consumed == stream.size();
  piece.may_join = !piece.ok && (rc == BZ_OK || 8 * consumed > kHeaderBits + bits);
}

// Drops the first `skip` bytes it is given and passes the rest on.
class SkippingSink final : public ByteSink {
 public:
  SkippingSink(Output& out, std::uint64_t skip) : out_(out), skip_(skip) {}
  bool Write(std::span<const std::uint8_t> bytes) override {
    const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
    skip_ -= dropped;
    if (out_.Write(bytes.subspan(dropped))) return true;
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }

 private:
  Output& out_;
  std::uint64_t skip_;
  bool failed_ = false;
};

class ThreadedBzip2 {
 public:
  ThreadedBzip2(Reader& in, const ReaderOpener& reopen, Output& out, const Bzip2Threading& how)
      : in_(in), reopen_(reopen), out_(out), how_(how), window_(how.threads + 2) {
    for (unsigned t = 0; t < how.threads; ++t) workers_.emplace_back([this] { Work(); });
  }
  ~ThreadedBzip2() {
    StopWorkers();
    if (how_.most_held != nullptr) *how_.most_held = most_held_;
  }

  DecodeResult Run() {
    if (!ReadHeader()) return Fallback();
    std::uint64_t expected = kHeaderBits;
    std::uint32_t combined = 0;
    for (;;) {
      while (pieces_.size() < window_ && CanRead()) ReadMore();
      if (pieces_.empty() || pieces_.front()->start != expected) return Fallback();
      if (pieces_.front()->end_mark) {
        const auto stored = BitsAt(expected + kBzip2MarkBits, kCrcBits);
        return stored && *stored == combined ? DecodeResult{} : Fallback();
      }
      WaitFor(*pieces_.front());
      for (int joins = 0; !pieces_.front()->ok && pieces_.front()->may_join && joins < kMostJoins; ++joins)
        if (!JoinFrontToNext()) break;
      Piece& piece = *pieces_.front();
      if (!piece.ok) return Fallback();
      combined = (combined << 1 | combined >> 31) ^ piece.block_crc;
      // Past the limit, one thread may yet meet damage first (in the same
      // call of libbz2 that would have crossed it): it decides. (A sink
      // that fails cannot be asked again, so its failure stands.)
      std::uint64_t size = 0;
      for (const std::vector<std::uint8_t>& part : piece.output) size += part.size();
      if (out_.limit_known() && size > out_.limit() - out_.written()) return Fallback();
      for (const std::vector<std::uint8_t>& part : piece.output)
        if (!out_.Write(part)) return out_.Failure();
      expected = piece.end;
      Release(piece);
      pieces_.pop_front();
    }
  }

 private:
  bool ReadHeader() {
    buffer_.resize(4);
    if (ReadFully(in_, buffer_) != 4 || buffer_[0] != 'B' || buffer_[1] != 'Z' || buffer_[2] != 'h' ||
        buffer_[3] < '1' || buffer_[3] > '9')
      return false;
    level_ = buffer_[3];
    scanned_ = 4;
    last_mark_byte_ = 4;
    return true;
  }

  // False once the input ended, or once no mark came for longer than any
  // block: what is held then is left to DecodeBzip2.
  bool CanRead() const { return !input_ended_ && !gave_up_; }

  // Reads the next piece of the stream, finds its marks and hands on every
  // piece between two of them.
  void ReadMore() {
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadPiece);
    const std::size_t got = ReadFully(in_, std::span(buffer_.data() + had, kReadPiece));
    buffer_.resize(had + got);
    input_ended_ = got < kReadPiece;

    const std::uint64_t buffer_end = buffer_base_ + buffer_.size();
    // Before the end, a start needs its 48 bits in the buffer at every offset.
    const std::uint64_t last_start = input_ended_ ? buffer_end : std::max(buffer_end, scanned_ + 6) - 6;
    const std::size_t first_new = marks_.size();
    if (last_start > scanned_) {
      const std::span<const std::uint8_t> from(buffer_.data() + (scanned_ - buffer_base_),
                                               static_cast<std::size_t>(buffer_end - scanned_));
      FindBzip2Marks(from, static_cast<std::size_t>(last_start - scanned_), 8 * scanned_, marks_);
      for (const std::uint64_t bit : how_.planted_marks)
        if (bit / 8 >= scanned_ && bit / 8 < last_start) marks_.push_back({bit, false});
      std::sort(marks_.begin() + static_cast<std::ptrdiff_t>(first_new), marks_.end(),
                [](const Bzip2Mark& a, const Bzip2Mark& b) { return a.bit < b.bit; });
      marks_.erase(std::unique(marks_.begin(), marks_.end(),
                               [](const Bzip2Mark& a, const Bzip2Mark& b) { return a.bit == b.bit; }),
                   marks_.end());
      scanned_ = last_start;
      if (marks_.size() > first_new) last_mark_byte_ = marks_.back().bit / 8;
    }
    CutPieces(8 * buffer_end);
    gave_up_ = !input_ended_ && scanned_ - last_mark_byte_ > kLongestPiece;
  }

  // Every piece from one mark to the next (at the end of the input, from
  // the last mark to the end); the bytes before the last mark let go.
  void CutPieces(std::uint64_t end_bit) {
    std::size_t cut = 0;
    while (cut + 1 < marks_.size() || (input_ended_ && cut < marks_.size())) {
      const Bzip2Mark& mark = marks_[cut];
      const std::uint64_t to = cut + 1 < marks_.size() ? marks_[cut + 1].bit : end_bit;
      auto piece = std::make_shared<Piece>();
      piece->start = mark.bit;
      piece->end = to;
      piece->end_mark = mark.end;
      const auto first = static_cast<std::ptrdiff_t>(mark.bit / 8 - buffer_base_);
      const auto last = static_cast<std::ptrdiff_t>((to + 7) / 8 - buffer_base_);
      piece->bytes.assign(buffer_.begin() + first, buffer_.begin() + last);
      Hand(piece);
      ++cut;
    }
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(cut));
    const std::uint64_t keep_from = marks_.empty() ? buffer_base_ + buffer_.size() : marks_.front().bit / 8;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(keep_from - buffer_base_));
    buffer_base_ = keep_from;
  }

  void Hand(const std::shared_ptr<Piece>& piece) {
    piece->ordinal = next_ordinal_++;
    pieces_.push_back(piece);
    const std::lock_guard lock(mutex_);
    if (piece->end_mark) {
      piece->decoded = true;
    } else {
      queue_.push_back(piece);
      work_.notify_one();
    }
  }

  void Work() {
    for (;;) {
      std::shared_ptr<Piece> piece;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        piece = std::move(queue_.front());
        queue_.pop_front();
      }
      DecodeAsOneBlock(level_, *piece, [&] { return TakePart(*piece); });
      const std::lock_guard lock(mutex_);
      if (!piece->ok) ReleaseLocked(*piece);
      piece->decoded = true;
      done_.notify_all();
    }
  }

  // Waits until `piece` may hold one more part of output and counts it;
  // false once the workers stop. The pieces after the awaited one share
  // the budget (the awaited one holds its block besides), and the earlier
  // of them come first: a piece takes a part only while it and those
  // between hold under half the budget, so the blocks to be written next
  // are the ones furthest on.
  bool TakePart(const Piece& piece) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] {
      return stopping_ || piece.ordinal <= awaited_ ||
             (HeldUpTo(kLastOrdinal) + kOutputPart <= how_.held_budget &&
              HeldUpTo(piece.ordinal) + kOutputPart <= how_.held_budget / 2);
    });
    if (stopping_) return false;
    held_ += kOutputPart;
    held_by_piece_[piece.ordinal] += kOutputPart;
    most_held_ = std::max(most_held_, held_);
    return true;
  }

  static constexpr std::uint64_t kLastOrdinal = ~std::uint64_t{0};
  // What the pieces after the awaited one up to `ordinal` hold.
  std::uint64_t HeldUpTo(std::uint64_t ordinal) const {
    std::uint64_t sum = 0;
    for (auto it = held_by_piece_.upper_bound(awaited_); it != held_by_piece_.end() && it->first <= ordinal; ++it)
      sum += it->second;
    return sum;
  }

  // The piece's output let go, and its room given to the waiting workers.
  void ReleaseLocked(Piece& piece) {
    if (piece.output.empty()) return;
    held_ -= kOutputPart * piece.output.size();
    if ((held_by_piece_[piece.ordinal] -= kOutputPart * piece.output.size()) == 0) held_by_piece_.erase(piece.ordinal);
    piece.output = {};
    room_.notify_all();
  }
  void Release(Piece& piece) {
    const std::lock_guard lock(mutex_);
    ReleaseLocked(piece);
  }

  // The pieces up to this one may go past the budget from now on.
  void WaitFor(Piece& piece) {
    std::unique_lock lock(mutex_);
    if (piece.ordinal > awaited_) {
      awaited_ = piece.ordinal;
      room_.notify_all();
    }
    done_.wait(lock, [&] { return piece.decoded; });
  }

  // The front piece and the next as one, decoded here.
  bool JoinFrontToNext() {
    while (pieces_.size() < 2 && CanRead()) ReadMore();
    if (pieces_.size() < 2) return false;
    Piece& next = *pieces_[1];
    WaitFor(next);
    auto joined = std::make_shared<Piece>();
    const Piece& front = *pieces_.front();
    joined->ordinal = front.ordinal;
    joined->start = front.start;
    joined->end = next.end;
    joined->bytes.assign(front.bytes.begin(),
                         front.bytes.begin() + static_cast<std::ptrdiff_t>(next.start / 8 - front.start / 8));
    joined->bytes.insert(joined->bytes.end(), next.bytes.begin(), next.bytes.end());
    Release(next);
    DecodeAsOneBlock(level_, *joined, [&] { return TakePart(*joined); });
    if (!joined->ok) Release(*joined);
    joined->decoded = true;
    pieces_.pop_front();
    pieces_.front() = std::move(joined);
    return true;
  }

  // `count` bits at stream bit `bit`, from the pieces held; nullopt when
  // the stream ends first.
  std::optional<std::uint64_t> BitsAt(std::uint64_t bit, unsigned count) {
    while ((pieces_.empty() || pieces_.back()->end < bit + count) && CanRead()) ReadMore();
    std::uint64_t value = 0;
    for (std::uint64_t b = bit; b < bit + count; ++b) {
      const auto holder = std::find_if(pieces_.begin(), pieces_.end(), [&](const auto& p) { return b < p->end; });
      if (holder == pieces_.end()) return std::nullopt;
      value = value << 1 | ReadBitsAt((*holder)->bytes, b - (*holder)->start / 8 * 8, 1);
    }
    return value;
  }

  void StopWorkers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    work_.notify_all();
    room_.notify_all();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
  }

  // The whole stream again on this thread, the bytes written so far dropped.
  DecodeResult Fallback() {
    StopWorkers();
    pieces_.clear();
    const std::unique_ptr<Reader> again = reopen_();
    SkippingSink skipping(out_, out_.written());
    Output rest(skipping, kSizeUnknown);
    const DecodeResult result = DecodeBzip2(*again, rest);
    return skipping.failed() ? out_.Failure() : result;
  }

  Reader& in_;
  const ReaderOpener& reopen_;
  Output& out_;
  const Bzip2Threading& how_;
  const std::size_t window_;
  std::uint8_t level_ = 0;

  std::vector<std::uint8_t> buffer_;  // the stream from byte buffer_base_ on
  std::uint64_t buffer_base_ = 0;
  std::uint64_t scanned_ = 0;         // the next byte to look for a mark's start in
  bool input_ended_ = false;
  bool gave_up_ = false;
  std::uint64_t last_mark_byte_ = 0;
  std::vector<Bzip2Mark> marks_;      // found, their pieces not cut yet
  std::deque<std::shared_ptr<Piece>> pieces_;  // in stream order, the next to write first

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::condition_variable room_;  // output let go, or a later piece awaited
  std::deque<std::shared_ptr<Piece>> queue_;  // for the workers
  std::uint64_t next_ordinal_ = 0;  // for the calling thread alone
  std::uint64_t awaited_ = 0;       // the last piece the calling thread waited for
  std::uint64_t held_ = 0;          // bytes of output parts made and not let go
  std::map<std::uint64_t, std::uint64_t> held_by_piece_;  // by ordinal, the pieces holding any
  std::uint64_t most_held_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

DecodeResult DecodeBzip2OnThreads(Reader& in, const ReaderOpener& reopen, Output& out, const Bzip2Threading& how) {
  ThreadedBzip2 run(in, reopen, out, how);
  return run.Run();
}

}  // namespace qv::methods
