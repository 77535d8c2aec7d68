// Parsing script.ss into the ContentsTable.
#include "common/contents_table.h"

#include <optional>

namespace qv::common {

namespace {

EntryKind KindOfLetter(char letter) {
  switch (letter) {
    case 'R': return EntryKind::Section;
    case 'C': return EntryKind::Article;
    case 'Z': return EntryKind::File;
    case 'G': return EntryKind::Picture;
    default: return EntryKind::Unknown;
  }
}

}  // namespace

EntryLineResult ParseEntryLine(ContentsTable& table, std::string& line) {
  EntryLineResult result = EntryLineResult::kNoEntry;
  if (const std::optional<EntryLineFields> fields = SplitEntryLine(line)) {
    if (table.EntryCount() >= kContentsCapacity) {
      result = EntryLineResult::kTableFull;
    } else {
      ContentsEntry& entry = table.entries.emplace_back();
      entry.kind = KindOfLetter(fields->kind_letter);
      entry.title = fields->title;
      entry.file = fields->member_name;
      result = EntryLineResult::kEntry;
    }
  }
  line.clear();
  return result;
}

int ParseScriptBytes(std::span<const std::uint8_t> script, ContentsTable& table) {
  int left_out = 0;
  std::int32_t number = 0;
  ForEachScriptLine(script, [&](std::string& line) {
    ++number;
    const EntryLineResult result = ParseEntryLine(table, line);
    if (result == EntryLineResult::kEntry) table.entries.back().script_line = number;
    if (result == EntryLineResult::kTableFull) ++left_out;
  });
  return left_out;
}

}  // namespace qv::common
