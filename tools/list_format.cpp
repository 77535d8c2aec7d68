// Column layout of the listing; the two spellings of folder separators.
#include "tools/list_format.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace qv::tools {

const char kListHeader[] = "      Size     Packed Saved Method     Date       Time     Name";
const char kListRule[] = "---------- ---------- ----- ---------- ---------- -------- ----";

std::string DosDateTimeText(std::uint32_t dos_date_time) {
  const unsigned date = dos_date_time >> 16;
  const unsigned time = dos_date_time & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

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

std::string ReaderSpec(std::string_view user_spec) {
  std::string spec(user_spec);
  for (char& c : spec) {
    if (c == '/') c = '\\';
  }
  return spec;
}

std::string MemberLine(std::uint64_t size, std::uint64_t packed, std::string_view method, std::uint32_t dos_date_time,
                       std::string_view name_utf8) {
  char text[96];
  std::snprintf(text, sizeof text, "%10" PRIu64 " %10" PRIu64 " %5s %-10.*s %s ", size, packed,
                SavedText(size, packed).c_str(), static_cast<int>(method.size()), method.data(),
                DosDateTimeText(dos_date_time).c_str());
  return text + std::string(name_utf8);
}

std::string TotalsLine(std::uint64_t size, std::uint64_t packed, long members) {
  char text[96];
  std::snprintf(text, sizeof text, "%10" PRIu64 " %10" PRIu64 " %5s %-31s%ld member%s", size, packed,
                SavedText(size, packed).c_str(), "", members, members == 1 ? "" : "s");
  return text;
}

}  // namespace qv::tools
