// The contents of the text reader: the script stext.ss and the table of up
// to 500 entries it fills.
//
// Script: the line syntax of common/contents_script.h, with the kind letters
// 'R' Section and 'C' Article; an article's member name is cut to 13
// characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/contents_script.h"
#include "common/text_reader_limits.h"

namespace qv::qvtext {

inline constexpr int kMaxEntries = common::kTextContentsCapacity;
inline constexpr std::size_t kScriptCapacity = 32767;
inline constexpr std::size_t kTitleLength = common::kEntryTitleLength;
inline constexpr std::size_t kFileNameCapacity = common::kTextFileNameCapacity;
inline constexpr char kTextScriptName[] = "stext.ss";

// kInert is our own: an entry whose kind letter is neither R nor C. It is
// drawn like a section and Enter does nothing on it.
enum class EntryKind : std::uint8_t { kSection = 0, kArticle = 1, kInert = 2 };

struct ContentsEntry {
  EntryKind kind = EntryKind::kInert;
  std::string title;      // 34 characters
  std::string file_name;  // at most 13 characters
};

struct ContentsTable {
  std::array<ContentsEntry, kMaxEntries> entries;
  std::int32_t entry_count = 0;

  // Entry k, numbered from 1.
  const ContentsEntry& Entry(int k) const { return entries[static_cast<std::size_t>(k - 1)]; }
};

// One collected line as an entry; nothing for a line without the marker or
// without a '#' from a+36 on.
std::optional<ContentsEntry> ParseEntryLine(std::string_view line);

// Fills the table from the script's bytes; entries past the 500th are ignored.
void ParseScript(std::span<const std::uint8_t> script, ContentsTable& table);

// Extracts stext.ss (to its working copy), reads at most its first 32767 bytes in one block read
// (a short read stops with 100), parses them and deletes the file.
void ParseTextContents(ContentsTable& table);

}  // namespace qv::qvtext
