// Running a decoder on raw compressed bytes as ExtractMember would: the
// bytes go into a file of their own (followed by a trailer, as the next
// header follows a member in an archive), a MemberIo reads them through the
// 4096-byte buffer and writes into another file, which is read back. Also
// the helpers the decoder suites share to make their streams, beside those
// of the shared test support (BitWriter, zlib's deflate and CRC).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/member_io.h"
#include "tests/support/bit_writer.h"
#include "tests/support/sample_data.h"
#include "tests/support/zip_builder.h"

namespace qv::test {

using archive::ArchiveResult;
using archive::kUnknownSize;
using archive::MemberIo;

enum class Method { kInflate, kInflate64, kExplode, kUnshrink };

// An empty end of central directory record: 22 bytes.
Bytes EndRecord();

struct DecodeOptions {
  std::int64_t compressed_size = -1;             // -1: the stream's length
  std::int64_t uncompressed_size = kUnknownSize;  // Explode stops there
  std::uint16_t flags = 0;
  std::size_t shrink_output_block = 767;  // MemberIo's: Unshrink's write size
  // Bytes after the stream in the archive file; by default an end record,
  // as in an archive something always follows a member's data.
  Bytes trailer = EndRecord();
  bool fail_writes = false;   // the output file refuses every write
};

struct Decoded {
  ArchiveResult rc = 0;
  Bytes output;              // the output file's bytes afterwards
  std::uint32_t crc = 0;     // the final (complemented) CRC of what was flushed
  std::vector<std::int64_t> progress;  // the sizes of the progress reports, in order
  MemberIo* io = nullptr;    // the state after the decoder returned, for a follow-up read
};

// Decodes `stream`; the MemberIo stays alive inside the Decoder until the
// next Run so that a test can read on (a data descriptor, say).
class Decoder {
 public:
  Decoded Run(Method method, std::span<const std::uint8_t> stream, const DecodeOptions& options = {});

 private:
  Bytes window_;
  MemberIo io_;
  platform::File archive_;
  platform::File output_;
};

Decoded Decode(Method method, std::span<const std::uint8_t> stream, const DecodeOptions& options = {});

// Canonical codes for code lengths (0 = absent), as RFC 1951 assigns them.
std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths);

// Code lengths from symbol frequencies (every frequency made at least 1),
// no longer than max_length.
std::vector<std::uint8_t> CodeLengthsFor(std::span<const std::uint32_t> frequencies, unsigned max_length);

}  // namespace qv::test
