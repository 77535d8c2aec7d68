// Reading an archive cut short (a download or a disk that ended early):
// when the central directory is missing or unreadable, the members are
// found from their local headers in archive order, as bsdtar reads a
// stream. A member whose sizes follow its data (flag bit 3) is ended by its
// data descriptor, found by the descriptor's signature or, for a descriptor
// without one, by the next header signature after it; either way the
// descriptor's compressed size must equal the bytes before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "methods/byte_streams.h"
#include "methods/member_decoder.h"

namespace qv::methods {

struct WalkedMember {
  std::string name;                  // the name bytes as stored
  std::vector<std::uint8_t> extra;   // the local extra field
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc = 0;             // the descriptor's under flag bit 3
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t header_offset = 0;
  std::uint64_t data_offset = 0;
  // False for the member the cut went through: its header was read but its
  // data (or its descriptor) is not all there. Such a member is lost; a
  // whole member still needs its CRC checked when decoded.
  bool whole = true;
};

enum class WalkEnd {
  kCentralDirectory,  // a central directory or end record signature: the members all came before it
  kEndOfArchive,      // the archive ended right after a member
  kCut,               // the archive ends inside a header or a member's data
  kUnknownBytes,      // bytes that are no header (damage, or something appended)
};

struct LocalHeaderWalk {
  std::vector<WalkedMember> members;  // in archive order; at most the last one not whole
  WalkEnd end = WalkEnd::kEndOfArchive;
  std::uint64_t end_offset = 0;       // where the walk stopped
};

// Walks from `start` (the first local header; 0, or past a self-extractor
// stub) over an archive of `archive_size` bytes.
LocalHeaderWalk WalkLocalHeaders(ByteSource& archive, std::uint64_t archive_size, std::uint64_t start = 0);

// The member's coding for DecodeMember (its extra field is the member's own:
// keep the member while the coding is used).
MemberCoding CodingOf(const WalkedMember& member);

}  // namespace qv::methods
