// One piece of a deflated member (RFC 1951) decoded on its own, from a
// place between two blocks that may be only a guess, for the decoding of
// one member on several threads (parallel_inflate.h).
//
// A piece that begins where the 32 KiB before it are not known yet keeps
// what a distance reaches back there as markers: its output is 16-bit
// symbols, a byte (0-255) or kMarker + the index of a byte in those 32 KiB,
// until the last 32 KiB it has decoded hold no marker, and plain bytes from
// there on. Resolving the markers once the bytes before are known gives the
// piece's bytes.
//
// The blocks of a stream are shared out by their keys: a block belongs to
// the piece whose range of bits holds its key, the first bit of its header,
// for a stored block the first bit of its LEN (the header and padding
// before LEN tell nothing a search could check). A piece decodes blocks
// until it meets one whose key is at or past its end: the next piece's.
//
// It decodes what the project's Inflate decodes and refuses what it
// refuses (the same tables and checks); a guessed start only has to decode
// as far without a fault to be taken, the caller proves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "archive/huffman.h"

namespace qv::host_zip {

inline constexpr std::size_t kDeflateWindow = 32768;
inline constexpr std::uint16_t kMarker = 0x8000;
// A key past every piece: the last piece ends with its stream.
inline constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};

// A member's packed bytes in the archive, read with pread as a piece
// needs them.
struct PackedSource {
  int fd = -1;
  std::uint64_t offset = 0;  // of the member's first packed byte
  std::uint64_t size = 0;    // the member's packed size
};

// Where a block begins.
struct BlockStart {
  std::uint64_t bit = 0;  // its header's first bit, counted from the member's first
  std::uint64_t key = 0;  // `bit`, for a stored block the first bit of its LEN
  bool stored = false;
  bool final = false;
};

struct FreeMemory {
  void operator()(void* memory) const;
};

// A growable array of symbols, uninitialised beyond `size`; a large one in
// huge pages where the system gives them (fewer page faults, which
// threads that fill fresh buffers at once otherwise queue on).
template <class Symbol>
struct SymbolBuffer {
  std::unique_ptr<Symbol[], FreeMemory> data;
  std::size_t capacity = 0;
  std::size_t size = 0;
  void Reserve(std::size_t wanted);
};

class PieceInflater {
 public:
  enum class Stop {
    kBoundary,    // at a block whose key is at or past the end (next())
    kStreamEnd,   // after the final block (next().bit: the first bit after it)
    kFull,        // `cap` bytes decoded since the last Take: Run goes on
    kDamaged,     // data Inflate refuses
    kBeyondData,  // the stream goes on past the member's packed size
    kUnreadable,  // the archive could not be read
    kNoStart,     // Find met no block start that decodes
  };

  // Begins at a block header (the stream's first, or one a piece before
  // stopped at) with the 32 KiB before it known (for the stream's first
  // block: zeros, as a window that starts zeroed reads).
  void Begin(const PackedSource& source, const BlockStart& at, std::span<const std::uint8_t, kDeflateWindow> before);
  // Searches [from, to) for the first place where a block that is not the
  // last (a dynamic one by its header, a stored one by its LEN and NLEN)
  // begins and decodes without a fault up to `end_key` (or the stream's
  // end, or `cap` bytes), the 32 KiB before it unknown.
  Stop Find(const PackedSource& source, std::uint64_t from, std::uint64_t to, std::uint64_t end_key, std::size_t cap);
  // Decodes on up to the block whose key is at or past `end_key`, the
  // stream's end, a fault, or `cap` bytes of output since the last Take.
  Stop Run(std::uint64_t end_key, std::size_t cap);

  // Where the piece began (after Find: the block it found).
  const BlockStart& start() const { return start_; }
  // Where it stopped (kBoundary, kStreamEnd).
  const BlockStart& next() const { return next_; }
  // The output since Begin, Find or the last Take: the symbols with
  // markers among them, then the plain bytes.
  std::span<const std::uint16_t> Marked() const;
  std::span<const std::uint8_t> Plain() const;
  // The marked output with its markers replaced by the bytes they stand
  // for, in place: Marked() is gone after it.
  std::span<const std::uint8_t> ResolveMarked(std::span<const std::uint8_t, kDeflateWindow> before);
  // Forgets the output (the window it needs stays).
  void Take();
  // Puts the bytes the markers stand for into the window, so that Run
  // goes on in plain bytes.
  void ResolveWindow(std::span<const std::uint8_t, kDeflateWindow> before);

 private:
  enum class State { kHeader, kStoredLength, kStored, kHuffman, kDone };
  enum class Step { kEndOfBlock, kFull, kDamaged, kBeyondData, kPlainFromHere };

  void Reset(const PackedSource& source, std::uint64_t bit);
  bool Load(std::uint64_t first_byte);
  bool Extend();
  std::uint64_t Position() const { return (base_ + in_) * 8 - count_; }
  void Refill() {
    if (in_ + 8 <= packed_size_) {
      std::uint64_t word;
      __builtin_memcpy(&word, packed_.data() + in_, 8);
      bits_ |= word << count_;
      in_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    SlowRefill();
  }
  void SlowRefill();
  std::uint32_t Bits(unsigned n);
  bool DynamicHeaderAt(std::uint64_t bit) const;
  bool StoredLengthAt(std::uint64_t bit) const;
  std::uint64_t PeekAt(std::uint64_t bit) const;
  bool ReadDynamicHeader();
  bool ReadStoredLength();
  Step CopyStored(std::size_t cap);
  template <class Symbol>
  Step HuffmanBlock(SymbolBuffer<Symbol>& out, std::size_t stop_size);
  bool WindowHoldsMarkers();
  void PlainFromHere();
  std::size_t Produced() const;

  PackedSource source_;
  std::vector<std::uint8_t> packed_;  // bytes [base_, base_ + packed_size_) of the data, then zeros
  std::uint64_t base_ = 0;
  std::size_t packed_size_ = 0;
  std::size_t in_ = 0;  // the next byte to load into bits_
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned padded_ = 0;  // zero bytes loaded past the member's data
  bool unreadable_ = false;

  State state_ = State::kHeader;
  bool final_ = false;
  unsigned stored_left_ = 0;
  const archive::DecodingTable* litlen_ = nullptr;
  const archive::DecodingTable* distance_ = nullptr;
  archive::DecodingTable dynamic_litlen_, dynamic_distance_, code_length_;
  archive::DecodingTable fixed_litlen_, fixed_distance_;

  bool marked_mode_ = false;
  std::size_t next_scan_ = 0;                 // where marked_ is next looked through for a window free of markers
  std::unique_ptr<std::uint8_t[]> bytes_of_;  // ResolveMarked's table
  SymbolBuffer<std::uint16_t> marked_;        // the window (kDeflateWindow symbols), then output
  SymbolBuffer<std::uint8_t> plain_;          // the window (kDeflateWindow bytes), then output
  BlockStart start_;
  BlockStart next_;
};

}  // namespace qv::host_zip
