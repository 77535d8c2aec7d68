// ParseTextContents and the text reader's kinds and name width.
#include "qvtext/contents.h"

#include <algorithm>
#include <vector>

#include "common/contents_script.h"
#include "common/data_file.h"
#include "common/program_file.h"
#include "qvtext/program_files.h"

namespace qv::qvtext {

std::optional<ContentsEntry> ParseEntryLine(std::string_view line) {
  const std::optional<common::EntryLineFields> fields = common::SplitEntryLine(line);
  if (!fields) return std::nullopt;
  ContentsEntry entry;
  switch (fields->kind_letter) {
    case 'R': entry.kind = EntryKind::kSection; break;
    case 'C': entry.kind = EntryKind::kArticle; break;
    default: entry.kind = EntryKind::kInert; break;
  }
  entry.title = std::string(fields->title);
  entry.file_name = std::string(fields->member_name.substr(0, kFileNameCapacity));
  return entry;
}

void ParseScript(std::span<const std::uint8_t> script, ContentsTable& table) {
  table.entry_count = 0;
  common::ForEachScriptLine(script, [&](std::string& line) {
    if (table.entry_count >= kMaxEntries) return;
    if (auto entry = ParseEntryLine(line)) {
      table.entries[static_cast<std::size_t>(table.entry_count)] = std::move(*entry);
      ++table.entry_count;
    }
  });
}

void ParseTextContents(ContentsTable& table) {
  std::vector<std::uint8_t> buffer(kScriptCapacity);
  table.entry_count = 0;
  const std::string script_copy = ExtractMember(kTextScriptName);
  platform::File file = common::OpenReadOrStop(script_copy);
  const auto size = static_cast<std::size_t>(common::SizeOrStop(file));
  const std::span<std::uint8_t> script(buffer.data(), std::min(size, kScriptCapacity));
  common::ReadAllOrStop(file, script);
  ParseScript(script, table);
  common::CloseOrStop(file);
  common::DeleteFile(script_copy);
}

}  // namespace qv::qvtext
