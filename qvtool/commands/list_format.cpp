// Column layout of the listing; the two spellings of folder separators.
#include "qvtool/commands/list_format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace qv::tools {

// The column widths (10, 10, 5, 10, 10, 8) are repeated in the formats of MemberLine and
// TotalsLine; change them together.
const char kListHeader[] = "      Size     Packed Saved Method     Date       Time     Name";
const char kListRule[] = "---------- ---------- ----- ---------- ---------- -------- ----";

// The high half is the date (7 bits of years since 1980, 4 of month, 5 of day), the low half the
// time (5 bits of hour, 6 of minute, 5 of seconds in steps of two). A time of 0x6C21 gives
// 13:33:02. Values are not range-checked: 0 gives month and day 00.
std::string DosDateTimeText(std::uint32_t dos_date_time) {
  const unsigned date = dos_date_time >> 16;
  const unsigned time = dos_date_time & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

// 1000 bytes packed to 250 give 75%; 100 packed to 112 give -12%, as packing can make a member
// larger. Size 0 is answered first, to avoid dividing by zero.
std::string SavedText(std::uint64_t size, std::uint64_t packed) {
  if (size == 0) return "0%";
  const long long saved = 100 - std::llround(static_cast<double>(packed) / static_cast<double>(size) * 100.0);
  return std::to_string(saved) + "%";
}

std::string StoredNameText(std::string_view reader_name) {
  std::string name(reader_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::string ReaderPattern(std::string_view user_pattern) {
  std::string pattern(user_pattern);
  for (char& c : pattern) {
    if (c == '/') c = '\\';
  }
  return pattern;
}

std::string MemberLine(std::uint64_t size, std::uint64_t packed, std::string_view method, std::uint32_t dos_date_time,
                       std::string_view name_utf8) {
  char text[96];
  // The precision in %-10.*s is needed because a string_view need not end in a NUL. The name is
  // appended after the buffer, so its length is not limited by it.
  std::snprintf(text, sizeof text, "%10" PRIu64 " %10" PRIu64 " %5s %-10.*s %s ", size, packed,
                SavedText(size, packed).c_str(), static_cast<int>(method.size()), method.data(),
                DosDateTimeText(dos_date_time).c_str());
  return text + std::string(name_utf8);
}

std::string TotalsLine(std::uint64_t size, std::uint64_t packed, long members) {
  char text[96];
  // The 31 blanks span method, date and time with their spaces (10+1+19+1), which puts the count
  // under Name.
  std::snprintf(text, sizeof text, "%10" PRIu64 " %10" PRIu64 " %5s %-31s%ld member%s", size, packed,
                SavedText(size, packed).c_str(), "", members, members == 1 ? "" : "s");
  return text;
}

const char kVerboseListHeader[] =
    "      Size     Packed Saved Method     Date       Time     CRC-32   Attributes Encrypted Name";
const char kVerboseListRule[] =
    "---------- ---------- ----- ---------- ---------- -------- -------- ---------- --------- ----";

std::string VerboseMemberLine(std::uint64_t size, std::uint64_t packed, std::string_view method,
                              std::uint32_t dos_date_time, std::uint32_t crc, std::string_view attributes,
                              std::string_view encryption, std::string_view name_utf8) {
  char text[160];
  std::snprintf(text, sizeof text, "%10" PRIu64 " %10" PRIu64 " %5s %-10.*s %s %08" PRIx32 " %-10.*s %-9.*s ", size,
                packed, SavedText(size, packed).c_str(), static_cast<int>(method.size()), method.data(),
                DosDateTimeText(dos_date_time).c_str(), crc, static_cast<int>(attributes.size()), attributes.data(),
                static_cast<int>(encryption.size()), encryption.data());
  return text + std::string(name_utf8);
}

std::string VerboseTotalsLine(std::uint64_t size, std::uint64_t packed, long members) {
  char text[160];
  // 61 is the 31 of TotalsLine plus CRC, attributes and encryption with a space each (9+11+10).
  std::snprintf(text, sizeof text, "%10" PRIu64 " %10" PRIu64 " %5s %-61s%ld member%s", size, packed,
                SavedText(size, packed).c_str(), "", members, members == 1 ? "" : "s");
  return text;
}

// Unix mode sits in the upper 16 bits and is used only for host 3 with a mode that is not 0; the
// rest get the DOS letters. Mode 0100644 gives "-rw-r--r--"; a file type not listed here keeps the
// "?".
std::string AttributesText(std::uint8_t host_system, std::uint32_t external_attributes, bool folder) {
  const std::uint32_t mode = external_attributes >> 16;
  constexpr std::uint8_t kUnixHost = 3;
  if (host_system == kUnixHost && mode != 0) {
    std::string text = "?---------";
    switch (mode & 0170000) {
      case 0100000: text[0] = '-'; break;
      case 0040000: text[0] = 'd'; break;
      case 0120000: text[0] = 'l'; break;
      default: break;
    }
    const char* const kLetters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
      if (mode & (0400u >> i)) text[1 + i] = kLetters[i];
    // The special bits share the execute positions, so the letter's case tells whether execute is
    // set too: 04755 gives "rwsr-xr-x", 04644 "rwSr--r--". This must follow the loop, which writes
    // the plain x.
    if (mode & 04000) text[3] = (mode & 0100) ? 's' : 'S';
    if (mode & 02000) text[6] = (mode & 0010) ? 's' : 'S';
    if (mode & 01000) text[9] = (mode & 0001) ? 't' : 'T';
    return text;
  }
  std::string text = "-----";
  // A folder gets its d even when the attribute bit is missing. 0x21 on a file gives "-r--a".
  if (folder || (external_attributes & 0x10)) text[0] = 'd';
  if (external_attributes & 0x01) text[1] = 'r';
  if (external_attributes & 0x02) text[2] = 'h';
  if (external_attributes & 0x04) text[3] = 's';
  if (external_attributes & 0x20) text[4] = 'a';
  return text;
}

// Indents every line by four blanks. A comment that ends in a newline therefore ends in four
// blanks here, and the caller adds the final newline.
std::string CommentLines(std::string_view comment) {
  std::string text = "    ";
  for (const char c : comment) {
    text += c;
    if (c == '\n') text += "    ";
  }
  return text;
}

}  // namespace qv::tools
