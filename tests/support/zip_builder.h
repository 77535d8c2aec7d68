// Builds ZIP archives for tests, in memory or to a file: local headers,
// member data, optional data descriptors, the central directory and the end
// record, ZIP64 fields and end records where a value does not fit the
// classic field (or where asked for), with any field set wrong on purpose.
//
// Every field a reader looks at can be overridden (std::optional fields:
// unset means "the value a correct writer would store"). Members are kept in
// a std::deque so that the reference Add returns stays valid.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
// The ZIP CRC-32 of `data`, by zlib (an implementation independent of ours).
std::uint32_t ZlibCrc32(const Bytes& data);
// Raw deflate (no zlib header) of `data` by zlib.
Bytes ZlibDeflate(const Bytes& data, int level = 9, int strategy = 0 /* Z_DEFAULT_STRATEGY */);

// 2024-06-15 12:30:00 as a DOS packed value: time in the low 16 bits
// (hour 5, minute 6, seconds/2 5 bits), date in the high 16 (year-1980 7,
// month 4, day 5 bits).
inline constexpr std::uint32_t kDefaultDosTime = (((2024u - 1980u) << 9 | 6u << 5 | 15u) << 16) | (12u << 11 | 30u << 5);

enum class Descriptor {
  kNone,      // sizes and CRC in the local header
  kSigned,    // flag bit 3; "PK" 7 8, CRC, compressed size, size after the data
  kUnsigned,  // flag bit 3; CRC, compressed size, size after the data (no signature)
};

struct ZipMember {
  std::string name;      // stored name, in both headers ('/' separates directories)
  Bytes data;            // the uncompressed bytes: the CRC and size are computed from them
  Bytes packed;          // the bytes written as the member's data (== data when stored)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general purpose flags of both headers (bit 3 added for a descriptor)
  std::uint32_t dos_date_time = kDefaultDosTime;
  Descriptor descriptor = Descriptor::kNone;
  std::uint8_t host_system = 0;              // high byte of "version made by": 0 MS-DOS, 3 Unix
  std::uint32_t external_attributes = 0x20;  // low byte: DOS attributes (0x20 archive, 0x10 directory)
  std::string local_extra;                   // extra field of the local header
  std::string central_extra;                 // extra field of the central entry
  std::string central_comment;               // file comment of the central entry
  // ZIP64 in both headers: the sizes (and in the central entry the local
  // header offset) at their marker, their values in a ZIP64 field before
  // the other extra fields. Without it only the values that do not fit 32
  // bits go there (a local header gives both sizes then), as zip writes.
  bool zip64 = false;
  // Zero bytes of data left unwritten after `packed`: a hole that the
  // sizes and offsets count, kept a hole in the file by WriteTo (a member
  // of gigabytes in a sparse file). The CRC stays that of `data`.
  std::uint64_t hole = 0;

  // Wrong on purpose: unset fields take the correct value.
  std::optional<std::uint32_t> crc;                  // CRC in every place it is stored
  std::optional<std::string> local_name;             // name in the local header only
  std::optional<std::uint32_t> local_signature;      // instead of "PK" 3 4
  std::optional<std::uint16_t> local_flags;          // local header's flags only
  std::optional<std::uint16_t> local_method;         // local header's method only
  std::optional<std::uint32_t> local_crc;            // local header's CRC only
  std::optional<std::uint32_t> local_packed_size;    // local header's compressed size only
  std::optional<std::uint32_t> local_size;           // local header's uncompressed size only
  std::optional<std::uint32_t> descriptor_crc;       // data descriptor's CRC only
  std::optional<std::uint32_t> central_signature;    // instead of "PK" 1 2
  std::optional<std::uint16_t> central_method;       // central entry's method only
  std::optional<std::uint32_t> central_crc;          // central entry's CRC only
  std::optional<std::uint32_t> central_packed_size;  // central entry's compressed size only
  std::optional<std::uint32_t> central_size;         // central entry's uncompressed size only
  std::optional<std::uint32_t> header_offset;        // central entry's local header offset
  std::optional<std::uint16_t> central_name_length;  // name length field (the name bytes stay)
};

class ZipBuilder {
 public:
  // A stored member (method 0).
  ZipMember& Add(std::string name, std::string_view data);
  ZipMember& Add(std::string name, const Bytes& data);
  // A member deflated by zlib (method 8).
  ZipMember& AddDeflated(std::string name, const Bytes& data, int level = 9);
  // A member with the given method and packed bytes as they stand.
  ZipMember& AddPacked(std::string name, std::uint16_t method, Bytes packed, Bytes data);
  // A directory entry: the name should end in '/'.
  ZipMember& AddDirectory(std::string name);

  std::deque<ZipMember> members;
  std::string comment;                            // archive comment after the end record
  Bytes prefix;                                   // bytes before the first local header
  bool end_record = true;                         // false: no end record at all
  std::optional<std::uint64_t> directory_offset;  // end record's directory start (its low 32 bits there without ZIP64)
  std::optional<std::uint16_t> comment_length;    // end record's comment length field
  std::optional<std::uint16_t> entry_count;       // end record's entry counts (this disk and in all)
  std::optional<std::uint64_t> directory_size;    // end record's directory size (the ZIP64 record's with ZIP64)
  std::uint16_t disk_number = 0;                  // end record's disk and directory disk (a split archive's last part)
  // A ZIP64 end record and its locator before the end record, whose fields
  // then all hold their markers; also without this where the directory's
  // offset or size does not fit the classic fields.
  bool zip64 = false;

  // The archive's bytes; throws where a member has a hole.
  Bytes Build() const;
  // The archive's bytes from `offset` on, with the holes between.
  struct Piece {
    std::uint64_t offset = 0;
    Bytes bytes;
  };
  std::vector<Piece> BuildPieces() const;
  void WriteTo(const std::filesystem::path& path) const;
};

// `bytes` little-endian bytes of `v` appended to `out`.
void PutLittle(Bytes& out, std::uint64_t v, int bytes);

// A ZIP64 extra field holding the given 8-byte values.
std::string Zip64Extra(const std::vector<std::uint64_t>& values);

// Whole-file helpers.
Bytes ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& data);

}  // namespace qv::test
