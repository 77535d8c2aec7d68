// The line syntax both readers' contents scripts (script.ss, stext.ss)
// share. The first '$' ends a script; every LF ends one collected line, of
// which the first 255 bytes (the LF among them) are kept; text after the
// last LF is no line. An entry line is laid out around its first '@' at p:
//   p            '@', the entry marker
//   p+1          the kind letter
//   p+2..p+35    the title, 34 characters (a '#' among them is a title character)
//   p+36..q-1    the member name, up to the first '#' at q >= p+36
//   q..          ignored (the CR before the LF falls here)
// Which kind letters a reader knows, and how much of a name it keeps, is
// each reader's own (common/contents_table.h for script.ss,
// qvtext/contents.h for stext.ss).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::common {

inline constexpr std::size_t kScriptLineCapacity = 255;
inline constexpr std::size_t kEntryTitleLength = 34;

struct EntryLineFields {
  char kind_letter;
  std::string_view title;        // exactly 34 characters
  std::string_view member_name;  // 0 to 218 characters
};

// The fields of one collected line; nothing for a line without '@' or
// without a '#' from p+36 on (a line too short for its title among them).
std::optional<EntryLineFields> SplitEntryLine(std::string_view line);

// Calls `on_line` with each collected line of the script in order, then
// empties the line for the next one.
void ForEachScriptLine(std::span<const std::uint8_t> script, const std::function<void(std::string& line)>& on_line);

}  // namespace qv::common
