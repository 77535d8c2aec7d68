// The text sources of an issue folder, from its scripts.
#include "qvtool/pack/text_sources.h"

#include "common/contents_script.h"
#include "common/contents_table.h"
#include "common/text_reader_limits.h"

namespace qv::tools {
namespace {

constexpr std::string_view kGraphicalScript = "script.ss";
constexpr std::string_view kTextScript = "stext.ss";
constexpr std::string_view kTitlePicture = "qvtext.asc";

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

TextSources::TextSources()
    : folded_names_{std::string(kGraphicalScript), std::string(kTextScript), std::string(kTitlePicture)} {}

bool TextSources::IsScript(std::string_view name) {
  const std::string folded = FoldedName(name);
  return folded == kGraphicalScript || folded == kTextScript;
}

void TextSources::AddArticlesOf(std::string_view name, std::span<const std::uint8_t> script) {
  if (FoldedName(name) == kGraphicalScript) {
    common::ContentsTable table;
    common::ParseScriptBytes(script, table);
    for (const common::ContentsEntry& entry : table.entries) {
      if (entry.kind == common::EntryKind::Article) folded_names_.insert(FoldedName(entry.file));
    }
  } else {
    common::ForEachScriptLine(script, [&](std::string& line) {
      const auto fields = common::SplitEntryLine(line);
      if (fields && fields->kind_letter == 'C') {
        folded_names_.insert(FoldedName(fields->member_name.substr(0, common::kTextFileNameCapacity)));
      }
    });
  }
}

bool TextSources::Contains(std::string_view name) const { return folded_names_.contains(FoldedName(name)); }

}  // namespace qv::tools
