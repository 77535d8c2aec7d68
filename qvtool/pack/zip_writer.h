// Writes a ZIP archive member by member: each local header and its data as
// soon as the member is added, the central directory and the end record at
// the end. No data descriptors, no ZIP64: sizes, offsets and the member
// count must fit the classic fields. A member is written as MS-DOS makes it
// (host 0, the DOS attribute byte, code page 437 names) or as a Linux zip
// tool does (host 3, its mode in the high external attributes, the UTF-8
// flag on a name that is not ASCII, an extended-timestamp field).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::tools {

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodShrunk = 1;
inline constexpr std::uint16_t kMethodImploded = 6;
inline constexpr std::uint16_t kMethodDeflated = 8;

inline constexpr std::uint8_t kDosAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kDosAttributeDirectory = 0x10;
inline constexpr std::uint8_t kDosAttributeArchive = 0x20;

struct ZipMember {
  std::string name;  // as stored: '/' between components, a directory ends in '/'
  std::uint16_t method = kMethodStored;
  std::uint16_t flags = 0;
  std::uint32_t dos_date_time = 0;  // time in the low 16 bits, date in the high 16
  std::uint32_t crc = 0;
  std::uint64_t uncompressed_size = 0;
  std::span<const std::uint8_t> data;  // the compressed bytes
  std::uint8_t attributes = kDosAttributeArchive;
  // A Linux member: its mode (type and permissions) and modification time.
  bool unix_host = false;
  std::uint32_t unix_mode = 0;
  std::int64_t unix_mtime = 0;
};

// A member, archive or count that the classic ZIP fields cannot hold.
class ZipLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ZipWriter {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;
  explicit ZipWriter(Sink sink) : sink_(std::move(sink)) {}

  void Add(const ZipMember& member);
  // The central directory and the end record.
  void Finish();

 private:
  void Emit(std::span<const std::uint8_t> bytes);

  Sink sink_;
  std::uint64_t offset_ = 0;
  std::vector<std::uint8_t> directory_;
  std::uint32_t count_ = 0;
};

// The whole archive in memory (for tests and small archives).
std::vector<std::uint8_t> BuildZip(const std::vector<ZipMember>& members);

}  // namespace qv::tools
