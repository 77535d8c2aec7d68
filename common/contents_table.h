// The contents table of the graphical reader's script.ss, the issue model
// the reader shows and qvtool exports, lints and packs from: the script in
// the line syntax of common/contents_script.h, with the kind letters C, Z,
// G and R, filling a table of up to 500 entries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/contents_script.h"

namespace qv::common {

// The bytes of the script that are read; the rest is not looked at.
inline constexpr std::size_t kScriptCapacityBytes = 32767;
inline constexpr int kContentsCapacity = 500;

// What a click on a contents entry does; the values are those of the script
// letters C, Z, G and R. Unknown stands for any other letter: drawn white,
// never clicked.
enum class EntryKind : std::int32_t { Article = 0, File = 1, Picture = 2, Section = 3, Unknown = 4 };

struct ContentsEntry {
  EntryKind kind = EntryKind::Unknown;
  std::string title;  // exactly 34 characters
  std::string file;   // DataArchive member name, 0 to 218 characters
  std::int32_t script_line = 0;  // the line of the script it stands on, from 1 (set by ParseScriptBytes)
};

// Entries numbered from 1 in script order; entry n is entries[n - 1].
struct ContentsTable {
  std::vector<ContentsEntry> entries;
  std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries.size()); }
};

enum class EntryLineResult { kEntry, kNoEntry, kTableFull };

// Appends the entry of one collected line (at most 255 characters, line feed
// included) to the table and empties the line. A line without '@', or
// without a '#' at or after p+36, forms no entry; neither does a line once
// the table holds 500 entries (kTableFull).
EntryLineResult ParseEntryLine(ContentsTable& table, std::string& line);

// Fills the table from the script's bytes; the result is the number of entry
// lines left out because the table was full.
int ParseScriptBytes(std::span<const std::uint8_t> script, ContentsTable& table);

}  // namespace qv::common
