// The text sources of an issue folder, from its scripts.
#include "qvtool/pack/text_sources.h"

#include "common/contents_script.h"
#include "common/contents_table.h"
#include "common/text_reader_limits.h"
#include "qvtool/shared/compared_name.h"

namespace qv::tools {
namespace {

// Decides by name which files are text, from one set that starts with three fixed names and grows
// as AddArticlesOf reads each script. Names added or asked about go through ComparedName first,
// while the three constants are stored as written, so they must already have the form it gives.
// Contains knows an article only after the script naming it has been added.
constexpr std::string_view kGraphicalScript = "script.ss";
constexpr std::string_view kTextScript = "stext.ss";
constexpr std::string_view kTitlePicture = "qvtext.asc";

}  // namespace

TextSources::TextSources()
    : compared_names_{std::string(kGraphicalScript), std::string(kTextScript), std::string(kTitlePicture)} {}

bool TextSources::IsScript(std::string_view name) {
  const std::string compared = ComparedName(name);
  return compared == kGraphicalScript || compared == kTextScript;
}

void TextSources::AddArticlesOf(std::string_view name, std::span<const std::uint8_t> script) {
  if (ComparedName(name) == kGraphicalScript) {
    common::ContentsTable table;
    common::ParseScriptBytes(script, table);
    for (const common::ContentsEntry& entry : table.entries) {
      if (entry.kind == common::EntryKind::Article) compared_names_.insert(ComparedName(entry.file));
    }
  } else {
    common::ForEachScriptLine(script, [&](std::string& line) {
      const auto fields = common::SplitEntryLine(line);
      if (fields && fields->kind_letter == 'C') {
        // The cut comes before ComparedName, and a name within the capacity passes whole, as
        // substr clamps its count.
        compared_names_.insert(ComparedName(fields->member_name.substr(0, common::kTextFileNameCapacity)));
      }
    });
  }
}

bool TextSources::Contains(std::string_view name) const { return compared_names_.contains(ComparedName(name)); }

}  // namespace qv::tools
