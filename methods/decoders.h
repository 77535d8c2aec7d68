// The decoders behind DecodeMember: each pulls compressed bytes from a
// Reader and pushes decoded bytes through an Output, which stops at the
// member's declared size. Each returns kOk once its stream ended properly,
// or the Output's failure, or kDamaged with the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "methods/byte_streams.h"
#include "methods/member_decoder.h"

namespace qv::methods {

class Output {
 public:
  Output(ByteSink& sink, std::uint64_t limit) : sink_(sink), limit_(limit) {}
  // Passes bytes on; false when the sink refused them or they go past the
  // limit (then only the bytes up to it were passed on).
  bool Write(std::span<const std::uint8_t> bytes);
  std::uint64_t written() const { return written_; }
  std::uint64_t limit() const { return limit_; }
  bool limit_known() const { return limit_ != kSizeUnknown; }
  bool full() const { return written_ == limit_; }
  // Why Write returned false.
  DecodeResult Failure() const;

 private:
  ByteSink& sink_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  bool sink_failed_ = false;
};

DecodeResult Damaged(std::string why);

DecodeResult DecodeStored(Reader& in, Output& out);
DecodeResult DecodeBzip2(Reader& in, Output& out);

// Gives the member's compressed stream again, from its first byte.
using ReaderOpener = std::function<std::unique_ptr<Reader>()>;
// The decoded bytes that blocks not yet written may hold between them (a
// block of long runs gives up to 46 MB): past it, a worker waits before
// the next part of a later block, while the block the writer waits for
// always goes on.
inline constexpr std::uint64_t kBzip2HeldBudget = 64u << 20;
struct Bzip2Threading {
  unsigned threads = 2;  // the workers that decode blocks
  // Bit offsets taken for block marks besides those found, as marks that
  // a block's data holds by chance are (a seam for the tests).
  std::span<const std::uint64_t> planted_marks = {};
  std::uint64_t held_budget = kBzip2HeldBudget;
  // Where to tell the most decoded bytes held at once (a seam for the tests).
  std::uint64_t* most_held = nullptr;
};
// Method 12 with its blocks decoded on `how.threads` workers at once:
// exactly what DecodeBzip2 gives, which it falls back on (through `reopen`)
// wherever the blocks cannot be told apart (methods/bzip2_on_threads.cpp).
DecodeResult DecodeBzip2OnThreads(Reader& in, const ReaderOpener& reopen, Output& out, const Bzip2Threading& how);
// Method 14: the 4-byte ZIP header (version, properties size) and the five
// property bytes, then raw LZMA to the declared size or an end marker.
DecodeResult DecodeLzma(Reader& in, Output& out);
DecodeResult DecodeXz(Reader& in, Output& out);
DecodeResult DecodeZstd(Reader& in, Output& out);
// Methods 2 to 5: compression factors 1 to 4. Needs the declared size.
DecodeResult DecodeReduce(Reader& in, Output& out, unsigned factor);
// Method 98: PPMd variant I revision 1 after its 2-byte header (order,
// memory, restoration method); to the declared size, or to its end mark.
DecodeResult DecodePpmd(Reader& in, Output& out);

// The methods DecodeMember decodes, each with its decoder: the one list that
// MethodSupported and the dispatch read. A new method is a decoder above and
// a line here.
struct MethodDecoding {
  std::uint16_t method = 0;
  DecodeResult (*decode)(Reader& in, Output& out) = nullptr;
  // The same on several threads, for a method that has such a way.
  DecodeResult (*decode_on_threads)(Reader& in, const ReaderOpener& reopen, Output& out, unsigned threads) = nullptr;
};

inline constexpr MethodDecoding kMethodDecodings[] = {
    {0, DecodeStored},
    {2, [](Reader& in, Output& out) { return DecodeReduce(in, out, 1); }},
    {3, [](Reader& in, Output& out) { return DecodeReduce(in, out, 2); }},
    {4, [](Reader& in, Output& out) { return DecodeReduce(in, out, 3); }},
    {5, [](Reader& in, Output& out) { return DecodeReduce(in, out, 4); }},
    {12, DecodeBzip2,
     [](Reader& in, const ReaderOpener& reopen, Output& out, unsigned threads) {
       return DecodeBzip2OnThreads(in, reopen, out, {.threads = threads});
     }},
    {14, DecodeLzma},
    {93, DecodeZstd},
    {95, DecodeXz},
    {98, DecodePpmd},
};

}  // namespace qv::methods
