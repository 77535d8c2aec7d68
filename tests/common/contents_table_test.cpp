// The contents script parser: entry lines, the '$' end, the 255-character
// line text, and the lines outside the format that form no entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/contents_table.h"

namespace qv::common {
namespace {

// A title padded with spaces to its 34 characters.
std::string Title(std::string_view text) {
  std::string title(text);
  title.resize(kEntryTitleLength, ' ');
  return title;
}

const std::string kTitle = Title("Egy cikk c\xA1me");

std::string EntryLine(char kind, std::string_view title, std::string_view file, std::string_view prefix = "",
                      std::string_view tail = "#\r\n") {
  return std::string(prefix) + "@" + kind + std::string(title) + std::string(file) + std::string(tail);
}

ContentsTable Parse(const std::string& script) {
  ContentsTable table;
  ParseScriptBytes({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()}, table);
  return table;
}

struct Expected {
  EntryKind kind;
  std::string title;
  std::string file;
};

struct ScriptCase {
  const char* name;
  std::string script;
  std::vector<Expected> entries;
};
// Test names and failures show the case's name, not its raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptCases : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptCases, GivenScript_WhenParsed_ThenEntriesAsExpected) {
  const ScriptCase& c = GetParam();
  const ContentsTable table = Parse(c.script);
  ASSERT_EQ(table.EntryCount(), static_cast<std::int32_t>(c.entries.size()));
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(table.entries[i].kind, c.entries[i].kind);
    EXPECT_EQ(table.entries[i].title, c.entries[i].title);
    EXPECT_EQ(table.entries[i].file, c.entries[i].file);
  }
}

const std::string kTitleWithHash = Title("Cikk #2 a kett\x94sker\x82tr\x93l");

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptCases,
    testing::Values(
        ScriptCase{"Empty", "", {}},
        ScriptCase{"DollarFirst", "$" + EntryLine('C', kTitle, "a.txt"), {}},
        ScriptCase{"FourKinds",
                   EntryLine('R', kTitle, "") + EntryLine('C', kTitle, "cikk1.txt") +
                       EntryLine('Z', kTitle, "prog.zip") + EntryLine('G', kTitle, "kep.jpg"),
                   {{EntryKind::Section, kTitle, ""},
                    {EntryKind::Article, kTitle, "cikk1.txt"},
                    {EntryKind::File, kTitle, "prog.zip"},
                    {EntryKind::Picture, kTitle, "kep.jpg"}}},
        ScriptCase{"TextAfterDollarIgnored",
                   EntryLine('C', kTitle, "a.txt") + "$" + EntryLine('C', kTitle, "b.txt"),
                   {{EntryKind::Article, kTitle, "a.txt"}}},
        ScriptCase{"UnterminatedLastLineIsNoEntry",
                   EntryLine('C', kTitle, "a.txt") + EntryLine('C', kTitle, "b.txt", "", "#"),
                   {{EntryKind::Article, kTitle, "a.txt"}}},
        ScriptCase{"UnterminatedLineBeforeDollarIsNoEntry", EntryLine('C', kTitle, "b.txt", "", "#$\n"), {}},
        ScriptCase{"PrefixBeforeMarkerIgnored",
                   EntryLine('C', kTitle, "a.txt", "  12 ") + EntryLine('C', kTitle, "b.txt", "", "#ignored\n"),
                   {{EntryKind::Article, kTitle, "a.txt"}, {EntryKind::Article, kTitle, "b.txt"}}},
        ScriptCase{"HashInsideTitleIsTitle", EntryLine('C', kTitleWithHash, "c.txt"),
                   {{EntryKind::Article, kTitleWithHash, "c.txt"}}},
        ScriptCase{"LineFeedOnlyLineEnds", EntryLine('C', kTitle, "a.txt", "", "#\n"),
                   {{EntryKind::Article, kTitle, "a.txt"}}},
        ScriptCase{"UnknownLetterKeptAsUnknown", EntryLine('x', kTitle, "a.txt"),
                   {{EntryKind::Unknown, kTitle, "a.txt"}}},
        ScriptCase{"LineWithoutMarkerFormsNoEntry",
                   "; megjegyz\x82s, nem t\x82tel #\r\n" + EntryLine('C', kTitle, "a.txt"),
                   {{EntryKind::Article, kTitle, "a.txt"}}},
        ScriptCase{"LineWithoutHashFormsNoEntry",
                   EntryLine('C', kTitle, "a.txt", "", "\r\n") + EntryLine('C', kTitle, "b.txt"),
                   {{EntryKind::Article, kTitle, "b.txt"}}},
        ScriptCase{"HashOnlyInsideTitleFormsNoEntry", EntryLine('C', kTitleWithHash, "c.txt", "", "\r\n"), {}},
        ScriptCase{"LineTooShortForTitleFormsNoEntry", "@Cr\x94vid#\r\n", {}},
        ScriptCase{"MarkerAtLineEndFormsNoEntry", "@\n", {}}),
    [](const testing::TestParamInfo<ScriptCase>& case_info) { return std::string(case_info.param.name); });

TEST(ContentsScript, GivenLongLine_WhenParsed_ThenOnlyFirst255CharactersCount) {
  // The name runs to the 255th character; its '#' is past the kept line.
  const std::string name_to_edge(255 - 36, 'n');
  const std::string dropped = EntryLine('C', kTitle, name_to_edge + "tail");
  EXPECT_EQ(Parse(dropped).EntryCount(), 0);

  // '#' as the 255th character still counts; the name is 218 characters.
  const std::string longest_name(218, 'n');
  const std::string kept = EntryLine('C', kTitle, longest_name, "", "#" + std::string(40, 'x') + "\n");
  const ContentsTable table = Parse(kept);
  ASSERT_EQ(table.EntryCount(), 1);
  EXPECT_EQ(table.entries[0].file, longest_name);
}

TEST(ContentsScript, GivenMoreThan500EntryLines_WhenParsed_ThenTheRestIsLeftOut) {
  std::string script;
  for (int i = 1; i <= 503; ++i) script += EntryLine('C', kTitle, "cikk" + std::to_string(i) + ".txt");
  ContentsTable table;
  const int left_out =
      ParseScriptBytes({reinterpret_cast<const std::uint8_t*>(script.data()), script.size()}, table);
  EXPECT_EQ(left_out, 3);
  ASSERT_EQ(table.EntryCount(), 500);
  EXPECT_EQ(table.entries[499].file, "cikk500.txt");
}

TEST(ContentsScript, GivenLinesThatFormNoEntry_WhenParsed_ThenEachEntryKeepsItsOwnScriptLine) {
  const ContentsTable table =
      Parse("Tartalom\r\n" + EntryLine('R', kTitle, "") + "\r\n" + EntryLine('C', kTitle, "cikk.txt"));
  ASSERT_EQ(table.EntryCount(), 2);
  EXPECT_EQ(table.entries[0].script_line, 2);
  EXPECT_EQ(table.entries[1].script_line, 4);
}

TEST(ContentsScript, GivenEntryLine_WhenParsedOne_ThenLineTextEmptied) {
  ContentsTable table;
  std::string line = EntryLine('G', kTitle, "kep.jpg");
  EXPECT_EQ(ParseEntryLine(table, line), EntryLineResult::kEntry);
  EXPECT_TRUE(line.empty());
  std::string no_entry = "nincs jel\n";
  EXPECT_EQ(ParseEntryLine(table, no_entry), EntryLineResult::kNoEntry);
  EXPECT_TRUE(no_entry.empty());
  EXPECT_EQ(table.EntryCount(), 1);
}

}  // namespace
}  // namespace qv::common
