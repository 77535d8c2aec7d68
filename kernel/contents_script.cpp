// Reading the contents script into the ContentsTable.
#include "kernel/contents_script.h"

#include <algorithm>
#include <vector>

#include "archive/archive.h"
#include "common/contents_script.h"
#include "common/data_file.h"
#include "common/member_name.h"
#include "common/program_file.h"
#include "kernel/texts.h"
#include "platform/console.h"

namespace qv::kernel {

namespace {

constexpr char kScriptName[] = "script.ss";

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
  if (const std::optional<common::EntryLineFields> fields = common::SplitEntryLine(line)) {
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
  common::ForEachScriptLine(script, [&](std::string& line) {
    if (ParseEntryLine(table, line) == EntryLineResult::kTableFull) ++left_out;
  });
  return left_out;
}

void ParseContentsScript(ContentsTable& table) {
  table.entries.clear();
  // The result is not looked at: a missing script shows as the open below failing.
  (void)archive::ExtractFromArchive(common::kDataArchiveName, common::kWorkingDirectory, kScriptName);
  const std::string script_copy = common::WorkingCopyName(kScriptName);
  platform::File file = common::OpenReadOrStop(script_copy);
  const std::int64_t size = common::SizeOrStop(file);
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, kScriptCapacityBytes));
  std::vector<std::uint8_t> buffer(kScriptCapacityBytes);
  common::ReadAllOrStop(file, std::span(buffer).first(wanted));
  if (static_cast<std::size_t>(size) > kScriptCapacityBytes) {
    platform::WriteConsoleLine(std::string(texts::kScriptTooLong) + std::to_string(kScriptCapacityBytes));
  }
  const int left_out = ParseScriptBytes(std::span(buffer).first(wanted), table);
  if (left_out > 0) platform::WriteConsoleLine(std::string(texts::kTooManyEntries) + std::to_string(left_out));
  common::CloseOrStop(file);
  common::DeleteFile(script_copy);
}

}  // namespace qv::kernel
