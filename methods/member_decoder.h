// One member's data from compressed bytes to decoded bytes, for every method
// and encryption that qvtool meets beyond the readers' own four methods.
// The extraction loop calls DecodeMember once per member: the member's
// coding (from its headers), a source over the archive, a sink for the
// decoded bytes (which the caller counts and checks against the CRC, save
// where `crc_applies` says the member stores none).
//
//   methods decoded here: those of kMethodDecodings (methods/decoders.h),
//   stored among them for encrypted members; 99 WinZip AES around any of
//   these (its real method in the 0x9901 field); traditional PKWARE
//   encryption (flag bit 0) around any of these.
// Methods 1, 6, 8 and 9 belong to the archive library's decoders; for an
// encrypted member of those, OpenMemberData gives the decrypted stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "methods/byte_streams.h"
#include "methods/decode_result.h"

namespace qv::methods {

inline constexpr std::uint64_t kSizeUnknown = ~std::uint64_t{0};

// What the headers say about one member's data.
struct MemberCoding {
  std::uint16_t method = 0;
  std::uint16_t flags = 0;             // general purpose flags (bit 0 encrypted, bit 3 descriptor, bit 6 strong)
  std::uint64_t data_offset = 0;       // first byte after the local header
  std::uint64_t compressed_size = 0;   // every byte of the member's data, encryption headers included
  std::uint64_t uncompressed_size = kSizeUnknown;
  std::uint32_t crc = 0;               // as stored (the central directory's or the descriptor's)
  std::uint16_t dos_time = 0;          // the local header's modification time (low 16 bits of the DOS stamp)
  std::span<const std::uint8_t> extra; // an extra field block holding the 0x9901 field (either header's)
};

// True when DecodeMember decodes this method (after any decryption).
bool MethodSupported(std::uint16_t method);

// Decodes one member into `sink`. `password` is needed only for an encrypted
// member. Output stops at uncompressed_size when it is known: more data than
// that is kTooMuchData, less kTooLittleData. With `threads` above one, a
// large member of a method that has a way on several threads (bzip2) is
// decoded on that many, to the same bytes and result.
DecodeResult DecodeMember(const MemberCoding& coding, ByteSource& archive, ByteSink& sink,
                          const std::optional<std::string>& password = std::nullopt, unsigned threads = 1);

// The least size, packed or (declared) unpacked, decoded on several
// threads: below it, the threads would gain less than they cost.
inline constexpr std::uint64_t kSmallestMemberOnThreads = 1u << 20;

// The member's compressed stream with any encryption taken off: the check
// bytes are tested before this returns (a wrong password gives no reader
// and kWrongPassword). `method` receives the real method (a WinZip AES
// member's from its extra field). Reading to the end checks a WinZip AES
// member's authentication code; Finish then says whether it held.
class AuthenticatedReader;
struct PlainData {
  std::unique_ptr<Reader> reader;
  std::uint16_t method = 0;
  bool crc_applies = true;
  // Reads what the decoder left and checks any authentication code.
  DecodeResult Finish();

  AuthenticatedReader* authenticated_ = nullptr;  // the WinZip AES reader inside `reader`, if any
};
DecodeResult OpenMemberData(const MemberCoding& coding, ByteSource& archive, const std::optional<std::string>& password,
                            PlainData& data);

}  // namespace qv::methods
