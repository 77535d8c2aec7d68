// The piece decoder: a 64-bit bit buffer over the packed bytes read so far
// (zeros past the member's data, counted, so that a stream that runs on
// there stops), blocks decoded one after another through the same decoding
// tables as Inflate's, and a symbol buffer that keeps the window (the 32 KiB
// before its output) in front of what it decodes.
#include "qvtool/extract/inflate_piece.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/deflate_codes.h"

namespace qv::host_zip {

using archive::DecodingTable;
using archive::EntryBits;
using archive::EntryKind;
using archive::EntryValue;
using archive::TableEntry;

namespace {

constexpr std::size_t kReadStep = std::size_t{256} << 10;
constexpr std::size_t kZeroTail = 16;  // loads reach this far past the bytes read
// Zero bytes a decoder may look at past the member's data before a stream
// that is still going is known to run on there.
constexpr unsigned kMostPadding = 16;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kSlack = kMaxMatch + 16;  // a symbol's output, with CopyMatch's reach

constexpr archive::SymbolValues kLengths{archive::kLengthBase, archive::kLengthExtra, 29};
constexpr archive::SymbolValues kDistances{archive::kDistanceBase, archive::kDistanceExtra, 30};

// Inflate's widths: the tables then decode exactly as its own do.
constexpr unsigned kLitLenWidth = 11;
constexpr unsigned kDistanceWidth = 8;
constexpr unsigned kCodeLengthWidth = 7;
constexpr unsigned kFixedLitLenWidth = 9;
constexpr unsigned kFixedDistanceWidth = 5;

// Copies `length` symbols from `distance` back to `to`, with the result of
// copying one after another; writes up to 16 bytes past the end, where the
// output goes on (kSlack).
template <class Symbol>
inline void CopyMatch(Symbol* to, std::size_t distance, std::size_t length) {
  constexpr std::size_t kGroup = 16 / sizeof(Symbol);
  const Symbol* from = to - distance;
  if (distance >= kGroup) {
    // Each group reads symbols at least a group behind: final already.
    for (std::size_t k = 0; k < length; k += kGroup) std::memcpy(to + k, from + k, 16);
  } else if (distance == 1) {
    std::fill(to, to + length, *from);
  } else {
    for (std::size_t k = 0; k < length; ++k) to[k] = from[k];
  }
}

}  // namespace

void FreeMemory::operator()(void* memory) const { std::free(memory); }

template <class Symbol>
void SymbolBuffer<Symbol>::Reserve(std::size_t wanted) {
  if (wanted <= capacity) return;
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t grown = std::max(wanted, capacity * 2);
  const bool huge = grown * sizeof(Symbol) >= 2 * kHugePage;
  const std::size_t align = huge ? kHugePage : 64;
  const std::size_t bytes = (grown * sizeof(Symbol) + align - 1) / align * align;
  std::unique_ptr<Symbol[], FreeMemory> larger(static_cast<Symbol*>(std::aligned_alloc(align, bytes)));
  if (!larger) throw std::bad_alloc();
  if (huge) (void)::madvise(larger.get(), bytes, MADV_HUGEPAGE);
  if (size > 0) std::memcpy(larger.get(), data.get(), size * sizeof(Symbol));
  data = std::move(larger);
  capacity = bytes / sizeof(Symbol);
}

template struct SymbolBuffer<std::uint16_t>;
template struct SymbolBuffer<std::uint8_t>;

void PieceInflater::Reset(const PackedSource& source, std::uint64_t bit) {
  source_ = source;
  unreadable_ = false;
  padded_ = 0;
  const std::uint64_t byte = bit / 8;
  if (packed_.empty() || byte < base_ || byte + 8 > base_ + packed_size_) {
    if (!Load(byte)) unreadable_ = true;
  }
  in_ = static_cast<std::size_t>(byte - base_);
  bits_ = 0;
  count_ = 0;
  Refill();
  bits_ >>= bit % 8;
  count_ -= static_cast<unsigned>(bit % 8);
  state_ = State::kHeader;
  final_ = false;
  marked_.size = 0;
  plain_.size = 0;
}

bool PieceInflater::Load(std::uint64_t first_byte) {
  base_ = std::min(first_byte, source_.size);
  packed_size_ = 0;
  packed_.clear();
  packed_.resize(kZeroTail);
  return Extend();
}

bool PieceInflater::Extend() {
  const std::uint64_t at = base_ + packed_size_;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReadStep, source_.size - at));
  if (wanted == 0) return true;
  packed_.resize(packed_size_ + wanted + kZeroTail);
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(source_.fd, packed_.data() + packed_size_ + got, wanted - got,
                              static_cast<off_t>(source_.offset + at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::memset(packed_.data() + packed_size_ + got, 0, wanted - got + kZeroTail);
  packed_size_ += got;
  packed_.resize(packed_size_ + kZeroTail);
  return got == wanted;
}

void PieceInflater::SlowRefill() {
  if (base_ + packed_size_ < source_.size && in_ + 8 > packed_size_) {
    if (!Extend()) unreadable_ = true;
    if (in_ + 8 <= packed_size_) {
      Refill();
      return;
    }
  }
  while (count_ <= 56) {
    std::uint64_t byte = 0;
    if (in_ < packed_size_) {
      byte = packed_[in_];
    } else if (padded_ < kMostPadding + 1) {
      ++padded_;
    }
    ++in_;
    bits_ |= byte << count_;
    count_ += 8;
  }
  // Past the data the bytes loaded are counted, not stored: in_ keeps the
  // position right.
}

std::uint32_t PieceInflater::Bits(unsigned n) {
  if (count_ < n) Refill();
  const auto v = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
  bits_ >>= n;
  count_ -= n;
  return v;
}

std::uint64_t PieceInflater::PeekAt(std::uint64_t bit) const {
  const std::size_t at = static_cast<std::size_t>(bit / 8 - base_);
  std::uint64_t word;
  std::memcpy(&word, packed_.data() + at, 8);
  return word >> (bit % 8);
}

// A dynamic block that is not the last, by what its header can show alone:
// the counts in range and a complete code-length code.
bool PieceInflater::DynamicHeaderAt(std::uint64_t bit) const {
  const std::uint64_t head = PeekAt(bit);
  if ((head & 7) != 4) return false;  // BFINAL 0, BTYPE 2
  if (((head >> 3) & 31) > 29 || ((head >> 8) & 31) > 29) return false;
  const unsigned lengths = static_cast<unsigned>((head >> 13) & 15) + 4;
  const std::uint64_t code = PeekAt(bit + 17);
  unsigned space = 0;
  for (unsigned i = 0; i < lengths; ++i) {
    const unsigned len = static_cast<unsigned>(code >> (3 * i)) & 7;
    if (len != 0) space += 128u >> len;
  }
  return space == 128;
}

// A stored block's LEN and NLEN at this byte, with the three bits before
// it zero (the header of a stored block that is not the last, or the zero
// padding after it).
bool PieceInflater::StoredLengthAt(std::uint64_t bit) const {
  if (bit % 8 != 0 || bit / 8 <= base_) return false;
  const std::size_t at = static_cast<std::size_t>(bit / 8 - base_);
  if ((packed_[at - 1] >> 5) != 0) return false;
  const unsigned length = packed_[at] | unsigned{packed_[at + 1]} << 8;
  const unsigned complement = packed_[at + 2] | unsigned{packed_[at + 3]} << 8;
  return (length ^ complement) == 0xFFFFu;
}

void PieceInflater::Begin(const PackedSource& source, const BlockStart& at,
                          std::span<const std::uint8_t, kDeflateWindow> before) {
  Reset(source, at.bit);
  start_ = at;
  marked_mode_ = false;
  plain_.Reserve(kDeflateWindow + kSlack);
  std::memcpy(plain_.data.get(), before.data(), kDeflateWindow);
  plain_.size = kDeflateWindow;
}

PieceInflater::Stop PieceInflater::Find(const PackedSource& source, std::uint64_t from, std::uint64_t to,
                                        std::uint64_t end_key, std::size_t cap) {
  source_ = source;
  const std::uint64_t first = from / 8 > 0 ? from / 8 - 1 : 0;
  if (!Load(first)) return Stop::kUnreadable;
  to = std::min(to, source.size * 8);
  // Room for a piece of text at once (a buffer grown copies, and its new
  // pages fault in again), the window of markers in front: no decoding
  // writes there, so it serves every guess.
  marked_.Reserve(kDeflateWindow + 4 * static_cast<std::size_t>((to - from) / 8) + kSlack);
  for (std::size_t i = 0; i < kDeflateWindow; ++i) marked_.data[i] = static_cast<std::uint16_t>(kMarker + i);
  // The bits that false starts may decode, all told: past them the calling
  // thread decodes the piece, once, rather than this search ever longer.
  std::uint64_t spent = 0;
  const std::uint64_t budget = 8 * (to - from);
  for (std::uint64_t bit = from; bit < to; ++bit) {
    if (bit / 8 + 16 > base_ + packed_size_ && base_ + packed_size_ < source.size) {
      if (bit / 8 < base_ + 1 || !Load(bit / 8 - 1)) return Stop::kUnreadable;
    }
    const bool stored = StoredLengthAt(bit);
    if (!stored && !DynamicHeaderAt(bit)) continue;
    const std::uint64_t read_from = base_;
    Reset(source, bit);
    start_ = {bit, bit, stored, false};
    if (stored) state_ = State::kStoredLength;
    marked_mode_ = true;
    marked_.size = kDeflateWindow;
    next_scan_ = 2 * kDeflateWindow;
    const Stop stop = Run(end_key, cap);
    if (stop == Stop::kBoundary || stop == Stop::kStreamEnd || stop == Stop::kFull || stop == Stop::kUnreadable)
      return stop;
    // A false start: the search goes on from the bytes it had.
    spent += std::max(Position(), bit) - bit;
    if (spent > budget) return Stop::kNoStart;
    if (base_ != read_from && !Load(read_from)) return Stop::kUnreadable;
  }
  return Stop::kNoStart;
}

std::size_t PieceInflater::Produced() const {
  return (marked_.size > kDeflateWindow ? marked_.size - kDeflateWindow : 0) +
         (plain_.size > kDeflateWindow ? plain_.size - kDeflateWindow : 0);
}

std::span<const std::uint16_t> PieceInflater::Marked() const {
  if (marked_.size <= kDeflateWindow) return {};
  return {marked_.data.get() + kDeflateWindow, marked_.size - kDeflateWindow};
}

std::span<const std::uint8_t> PieceInflater::Plain() const {
  if (plain_.size <= kDeflateWindow) return {};
  return {plain_.data.get() + kDeflateWindow, plain_.size - kDeflateWindow};
}

std::span<const std::uint8_t> PieceInflater::ResolveMarked(std::span<const std::uint8_t, kDeflateWindow> before) {
  const std::span<const std::uint16_t> marked = Marked();
  if (marked.empty()) return {};
  // Every symbol's byte from one table: a byte stands for itself, a marker
  // for a byte before. Byte k goes where symbol k/2 was, read already.
  if (!bytes_of_) bytes_of_ = std::make_unique_for_overwrite<std::uint8_t[]>(kMarker + kDeflateWindow);
  for (unsigned v = 0; v < 256; ++v) bytes_of_[v] = static_cast<std::uint8_t>(v);
  std::memcpy(bytes_of_.get() + kMarker, before.data(), kDeflateWindow);
  auto* const bytes = reinterpret_cast<std::uint8_t*>(marked_.data.get() + kDeflateWindow);
  for (std::size_t k = 0; k < marked.size(); ++k) bytes[k] = bytes_of_[marked[k]];
  marked_.size = 0;
  return {bytes, marked.size()};
}

void PieceInflater::Take() {
  if (marked_mode_) {
    const std::size_t shift = marked_.size - kDeflateWindow;
    std::memmove(marked_.data.get(), marked_.data.get() + shift, kDeflateWindow * sizeof(std::uint16_t));
    marked_.size = kDeflateWindow;
    next_scan_ = next_scan_ > shift + kDeflateWindow ? next_scan_ - shift : kDeflateWindow;
    return;
  }
  marked_.size = 0;
  const std::size_t shift = plain_.size - kDeflateWindow;
  std::memmove(plain_.data.get(), plain_.data.get() + shift, kDeflateWindow);
  plain_.size = kDeflateWindow;
}

void PieceInflater::ResolveWindow(std::span<const std::uint8_t, kDeflateWindow> before) {
  if (!marked_mode_) return;
  plain_.Reserve(kDeflateWindow + kSlack);
  const std::uint16_t* window = marked_.data.get() + marked_.size - kDeflateWindow;
  for (std::size_t i = 0; i < kDeflateWindow; ++i)
    plain_.data[i] = window[i] < kMarker ? static_cast<std::uint8_t>(window[i]) : before[window[i] - kMarker];
  plain_.size = kDeflateWindow;
  marked_mode_ = false;
}

// Whether the last 32 KiB of marked_ hold a marker; the next look is 32 KiB on.
bool PieceInflater::WindowHoldsMarkers() {
  const std::uint16_t* window = marked_.data.get() + marked_.size - kDeflateWindow;
  std::uint16_t any = 0;
  for (std::size_t i = 0; i < kDeflateWindow; ++i) any |= window[i];
  next_scan_ = marked_.size + kDeflateWindow;
  return (any & kMarker) != 0;
}

// The last 32 KiB of marked_ hold bytes alone: they become plain_'s window.
void PieceInflater::PlainFromHere() {
  plain_.Reserve(kDeflateWindow + kSlack);
  const std::uint16_t* window = marked_.data.get() + marked_.size - kDeflateWindow;
  for (std::size_t i = 0; i < kDeflateWindow; ++i) plain_.data[i] = static_cast<std::uint8_t>(window[i]);
  plain_.size = kDeflateWindow;
  marked_mode_ = false;
}

bool PieceInflater::ReadDynamicHeader() {
  const unsigned litlen_count = Bits(5) + 257;
  const unsigned distance_count = Bits(5) + 1;
  const unsigned code_length_count = Bits(4) + 4;
  std::uint8_t code_lengths[19] = {};
  for (unsigned i = 0; i < code_length_count; ++i)
    code_lengths[archive::kCodeLengthOrder[i]] = static_cast<std::uint8_t>(Bits(3));
  if (archive::BuildDecodingTable(code_lengths, 19, {}, kCodeLengthWidth, code_length_) !=
      archive::CodeStatus::kComplete)
    return false;
  std::uint8_t lengths[288 + 32];
  const unsigned total = litlen_count + distance_count;
  const TableEntry* table = code_length_.entries.data();
  const std::uint64_t mask = (std::uint64_t{1} << code_length_.width) - 1;
  unsigned i = 0;
  while (i < total) {
    if (padded_ > kMostPadding) return false;
    Refill();
    const TableEntry e = table[bits_ & mask];
    if (EntryKind(e) == archive::kKindInvalid) return false;
    bits_ >>= EntryBits(e);
    count_ -= EntryBits(e);
    const unsigned symbol = EntryValue(e);
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat;
    if (symbol == 16) {
      value = i > 0 ? lengths[i - 1] : 0;
      repeat = 3 + Bits(2);
    } else if (symbol == 17) {
      repeat = 3 + Bits(3);
    } else {
      repeat = 11 + Bits(7);
    }
    if (repeat > total - i) return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  if (archive::BuildDecodingTable({lengths, litlen_count}, 257, kLengths, kLitLenWidth, dynamic_litlen_) !=
      archive::CodeStatus::kComplete)
    return false;
  if (archive::BuildDecodingTable({lengths + litlen_count, distance_count}, 0, kDistances, kDistanceWidth,
                                  dynamic_distance_) == archive::CodeStatus::kBad)
    return false;
  litlen_ = &dynamic_litlen_;
  distance_ = &dynamic_distance_;
  return true;
}

bool PieceInflater::ReadStoredLength() {
  // To the byte boundary, then LEN and NLEN; the bit buffer is emptied so
  // that the bytes are copied straight from the packed bytes.
  const unsigned skip = count_ % 8;
  bits_ >>= skip;
  count_ -= skip;
  const unsigned length = Bits(16);
  const unsigned complement = Bits(16);
  if (length + complement != 0xFFFFu) return false;
  in_ -= count_ / 8;
  bits_ = 0;
  count_ = 0;
  stored_left_ = length;
  return true;
}

PieceInflater::Step PieceInflater::CopyStored(std::size_t cap) {
  while (stored_left_ > 0) {
    if (in_ >= packed_size_) {
      if (base_ + packed_size_ >= source_.size) return Step::kBeyondData;
      if (!Extend()) {
        unreadable_ = true;
        return Step::kBeyondData;
      }
    }
    const std::size_t produced = Produced();
    if (produced >= cap) return Step::kFull;
    std::size_t piece = std::min<std::size_t>({stored_left_, packed_size_ - in_, cap - produced});
    const std::uint8_t* from = packed_.data() + in_;
    if (marked_mode_) {
      marked_.Reserve(marked_.size + piece);
      std::uint16_t* to = marked_.data.get() + marked_.size;
      for (std::size_t k = 0; k < piece; ++k) to[k] = from[k];
      marked_.size += piece;
      if (marked_.size >= next_scan_ && !WindowHoldsMarkers()) PlainFromHere();
    } else {
      plain_.Reserve(plain_.size + piece + kSlack);
      std::memcpy(plain_.data.get() + plain_.size, from, piece);
      plain_.size += piece;
    }
    in_ += piece;
    stored_left_ -= static_cast<unsigned>(piece);
  }
  return Step::kEndOfBlock;
}

// One Huffman block's symbols into `out` until its end, a fault, `out`
// reaching `stop_size`, or (marked symbols) a window free of markers.
template <class Symbol>
PieceInflater::Step PieceInflater::HuffmanBlock(SymbolBuffer<Symbol>& out, std::size_t stop_size) {
  constexpr bool kMarked = sizeof(Symbol) == 2;
  const TableEntry* const lt = litlen_->entries.data();
  const TableEntry* const dt = distance_->entries.data();
  const std::uint64_t lit_mask = (std::uint64_t{1} << litlen_->width) - 1;
  const std::uint64_t dist_mask = (std::uint64_t{1} << distance_->width) - 1;
  out.Reserve(out.size + kSlack);
  Symbol* o = out.data.get();
  std::size_t n = out.size;
  // The bit buffer in locals: stores of bytes could alias the members.
  std::uint64_t bits = bits_;
  unsigned count = count_;
  std::size_t in = in_;
  const auto save = [&] {
    bits_ = bits;
    count_ = count;
    in_ = in;
  };
  const auto load = [&] {
    bits = bits_;
    count = count_;
    in = in_;
  };
  const auto drop = [&](unsigned taken) {
    bits >>= taken;
    count -= taken;
  };
  // One step from at least 56 bits held: up to three literals, or a length
  // and its distance (48 bits at most), or the end of the block.
  enum class Symbols { kMore, kEnd, kBad };
  const auto step = [&]() __attribute__((always_inline))->Symbols {
    TableEntry e = archive::ResolveEntry(lt, lt[bits & lit_mask], bits);
    unsigned kind = EntryKind(e);
    if (kind == archive::kKindLiteral) {
      drop(EntryBits(e));
      o[n++] = static_cast<Symbol>(EntryValue(e));
      for (int more = 0; more < 2; ++more) {
        e = archive::ResolveEntry(lt, lt[bits & lit_mask], bits);
        if (EntryKind(e) != archive::kKindLiteral) break;
        drop(EntryBits(e));
        o[n++] = static_cast<Symbol>(EntryValue(e));
      }
      return Symbols::kMore;
    }
    if (kind <= archive::kMaxExtraBits) {
      const std::size_t length = EntryValue(e) + ((bits >> EntryBits(e)) & ((1u << kind) - 1));
      drop(EntryBits(e) + kind);
      const TableEntry d = archive::ResolveEntry(dt, dt[bits & dist_mask], bits);
      kind = EntryKind(d);
      if (kind == archive::kKindInvalid) return Symbols::kBad;
      const std::size_t distance = EntryValue(d) + ((bits >> EntryBits(d)) & ((1u << kind) - 1));
      drop(EntryBits(d) + kind);
      // The window in front reaches every distance back.
      CopyMatch(o + n, distance, length);
      n += length;
      return Symbols::kMore;
    }
    if (kind == archive::kKindEndOfBlock) {
      drop(EntryBits(e));
      return Symbols::kEnd;
    }
    return Symbols::kBad;
  };

  Step result = Step::kFull;
  for (;;) {
    if (n >= stop_size) break;
    std::size_t limit = stop_size;
    if constexpr (kMarked) {
      if (n >= next_scan_) {
        out.size = n;
        if (!WindowHoldsMarkers()) {
          result = Step::kPlainFromHere;
          break;
        }
      }
      limit = std::min(limit, next_scan_);
    }
    if (n + kSlack >= out.capacity) {
      out.size = n;
      out.Reserve(n + kSlack + 1);
      o = out.data.get();
    }
    limit = std::min(limit, out.capacity - kSlack);
    Symbols got = Symbols::kMore;
    // Where 8 bytes can be loaded, steps without a test of the input.
    const std::uint8_t* const packed = packed_.data();
    const std::size_t fast_end = packed_size_ >= 8 ? packed_size_ - 8 : 0;
    while (n < limit && in <= fast_end) {
      std::uint64_t word;
      std::memcpy(&word, packed + in, 8);
      bits |= word << count;
      in += (63 - count) >> 3;
      count |= 56;
      got = step();
      if (got != Symbols::kMore) break;
    }
    if (got == Symbols::kMore && n < limit) {
      // Near the end of the bytes read: one step through Refill.
      save();
      Refill();
      load();
      if (padded_ > kMostPadding) {
        result = Step::kBeyondData;
        break;
      }
      got = step();
    }
    if (got == Symbols::kEnd) {
      result = Step::kEndOfBlock;
      break;
    }
    if (got == Symbols::kBad) {
      result = Step::kDamaged;
      break;
    }
  }
  save();
  out.size = n;
  return result;
}

PieceInflater::Stop PieceInflater::Run(std::uint64_t end_key, std::size_t cap) {
  for (;;) {
    if (unreadable_) return Stop::kUnreadable;
    switch (state_) {
      case State::kDone: return Stop::kStreamEnd;
      case State::kHeader: {
        const std::uint64_t bit = Position();
        if (bit + 3 > source_.size * 8) return Stop::kBeyondData;
        if (count_ < 3) Refill();
        const bool final = (bits_ & 1) != 0;
        const unsigned type = static_cast<unsigned>(bits_ >> 1) & 3;
        const std::uint64_t key = type == 0 ? (bit + 3 + 7) / 8 * 8 : bit;
        if (key >= end_key) {
          next_ = {bit, key, type == 0, final};
          return Stop::kBoundary;
        }
        if (Produced() >= cap) return Stop::kFull;
        Bits(3);
        final_ = final;
        if (type == 0) {
          state_ = State::kStoredLength;
        } else if (type == 1) {
          if (fixed_litlen_.entries.empty()) {
            std::uint8_t lengths[288];
            std::memset(lengths, 8, 144);
            std::memset(lengths + 144, 9, 112);
            std::memset(lengths + 256, 7, 24);
            std::memset(lengths + 280, 8, 8);
            archive::BuildDecodingTable(lengths, 257, kLengths, kFixedLitLenWidth, fixed_litlen_);
            std::memset(lengths, 5, 32);
            archive::BuildDecodingTable({lengths, 32}, 0, kDistances, kFixedDistanceWidth, fixed_distance_);
          }
          litlen_ = &fixed_litlen_;
          distance_ = &fixed_distance_;
          state_ = State::kHuffman;
        } else if (type == 2) {
          if (!ReadDynamicHeader()) return padded_ > kMostPadding ? Stop::kBeyondData : Stop::kDamaged;
          state_ = State::kHuffman;
        } else {
          return Stop::kDamaged;
        }
        break;
      }
      case State::kStoredLength:
        if (!ReadStoredLength()) return padded_ > kMostPadding ? Stop::kBeyondData : Stop::kDamaged;
        state_ = State::kStored;
        break;
      case State::kStored:
      case State::kHuffman: {
        Step step;
        if (state_ == State::kStored) {
          step = CopyStored(cap);
        } else if (marked_mode_) {
          const std::size_t done = Produced();
          step = done >= cap ? Step::kFull : HuffmanBlock(marked_, marked_.size + (cap - done));
        } else {
          const std::size_t done = Produced();
          step = done >= cap ? Step::kFull : HuffmanBlock(plain_, plain_.size + (cap - done));
        }
        switch (step) {
          case Step::kFull: return Stop::kFull;
          case Step::kDamaged: return Stop::kDamaged;
          case Step::kBeyondData: return unreadable_ ? Stop::kUnreadable : Stop::kBeyondData;
          case Step::kPlainFromHere: PlainFromHere(); break;
          case Step::kEndOfBlock:
            if (Position() > source_.size * 8) return Stop::kBeyondData;
            if (final_) {
              state_ = State::kDone;
              next_ = {Position(), Position(), false, true};
              return Stop::kStreamEnd;
            }
            state_ = State::kHeader;
            break;
        }
        break;
      }
    }
  }
}

}  // namespace qv::host_zip
