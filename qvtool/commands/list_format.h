// The lines of qvtool list (one per member and a totals line under a
// header, in fixed columns), and member names between the command line and
// the reader, which keeps '\' between folders where ZIP stores '/'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::tools {

extern const char kListHeader[];
extern const char kListRule[];

// "2024-06-15 12:30:00" from a DOS packed date (high 16 bits) and time.
std::string DosDateTimeText(std::uint32_t dos_date_time);
// Space saved in percent, 100 - round(packed / size * 100), negative for a
// member that grew; "0%" for an empty one.
std::string SavedText(std::uint64_t size, std::uint64_t packed);
// The reader's name (with '\' between directories) as stored, with '/'.
std::string StoredNameText(std::string_view reader_name);
// A member pattern as the user types it ('/' between folders) for the reader.
std::string ReaderPattern(std::string_view user_pattern);

std::string MemberLine(std::uint64_t size, std::uint64_t packed, std::string_view method, std::uint32_t dos_date_time,
                       std::string_view name_utf8);
std::string TotalsLine(std::uint64_t size, std::uint64_t packed, long members);

// list -v: the CRC, the attributes and the encryption after the time.
extern const char kVerboseListHeader[];
extern const char kVerboseListRule[];
std::string VerboseMemberLine(std::uint64_t size, std::uint64_t packed, std::string_view method,
                              std::uint32_t dos_date_time, std::uint32_t crc, std::string_view attributes,
                              std::string_view encryption, std::string_view name_utf8);
std::string VerboseTotalsLine(std::uint64_t size, std::uint64_t packed, long members);
// "-rw-r--r--" from a Unix host's mode (external attributes' high half),
// else the MS-DOS attributes as "drhsa" with '-' for those not set.
std::string AttributesText(std::uint8_t host_system, std::uint32_t external_attributes, bool folder);
// A member's comment under its line: every line indented.
std::string CommentLines(std::string_view comment);

}  // namespace qv::tools
