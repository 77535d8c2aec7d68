// One large deflated member decoded on several threads. Its packed bytes
// are cut into pieces of `piece_bytes`; a worker searches each piece from
// its first bit for the first block start that decodes without a fault
// (inflate_piece.h), decodes from there with what a distance reaches before
// it kept as markers, and stops at the first block whose key lies in the
// next piece. Each piece then waits for the handoff of the piece before
// (where that one truly ended, and its last 32 KiB): a piece that began
// exactly there is proven, resolves the tail of its output first and hands
// it on, then resolves the rest in place; else (a false start, none found)
// the calling thread decodes it again from that true end and hands it on.
// So a guess never changes a byte, only the time. The calling thread writes
// the pieces in order; the CRC-32 of the whole is combined from the
// pieces'.
//
// The bytes reach the sink in order, in writes that end on a multiple of
// the one-thread decoder's window (256 KiB) until the stream has ended
// whole: when the data turns out damaged, longer than its declared size,
// or running on past its packed size, the outcome is left to the one-thread
// decoder, run again from the start with the bytes already given skipped.
// It gives them at its own flushes, at those multiples, so what reaches
// the sink, the result and the CRC are the one-thread decoder's exactly.
//
// Memory: each of the threads + 2 pieces in flight holds at most `cap`
// bytes of output (16 times a piece) and its packed bytes.
//
// Deflate alone (method 8): Deflate64's window of 64 KiB has more places
// than a 16-bit symbol can name beside the 256 bytes.
#pragma once

#include <cstdint>

#include "qvtool/extract/inflate_piece.h"
#include "qvtool/extract/member_decoder.h"

namespace qv::host_zip {

struct ParallelInflate {
  enum class Outcome {
    kDone,         // `bytes` bytes decoded whole, their CRC-32 `crc`
    kWriteFailed,  // the sink refused a write
    kUndecided,    // the one-thread decoder decides; `given` bytes have reached the sink
  } outcome = Outcome::kUndecided;
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;
  std::uint64_t given = 0;
};

inline constexpr unsigned kLeastThreads = 3;

// True when `split` has a member of `packed_size` decoded on threads (at
// least kLeastThreads of them).
bool InflatesOnThreads(const InflateSplit& split, std::uint64_t packed_size);

// Decodes the member's deflate stream into `sink`, no more than
// `declared_size` bytes.
ParallelInflate InflateOnThreads(const PackedSource& source, std::uint64_t declared_size, OutputSink& sink,
                                 const InflateSplit& split);

}  // namespace qv::host_zip
