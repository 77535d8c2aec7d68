// The contents script: the entry line layout, the end marker, the line
// limits, and the mends for lines without marker or '#', unknown kinds,
// more than 500 entries and a script over 32767 bytes.
#include "qvtext/contents.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "issue_builder.h"
#include "platform/runtime_error.h"
#include "scratch_dir.h"
#include "zip_builder.h"

namespace qv::qvtext {
namespace {

using test::ScriptLine;

ContentsTable Parse(const std::string& script) {
  ContentsTable table;
  ParseScript(qv::test::ToBytes(script), table);
  return table;
}

TEST(EntryLine, FieldsAroundTheFirstMarker) {
  const std::string title(34, 'T');
  struct Case {
    const char* name;
    std::string line;
    bool is_entry;
    EntryKind kind;
    std::string title;
    std::string file_name;
  } cases[] = {
      {"article", "@C" + title + "cikk01.txt#\r\n", true, EntryKind::kArticle, title, "cikk01.txt"},
      {"section with an empty name", "@R" + title + "#\r\n", true, EntryKind::kSection, title, ""},
      {"text before the marker", "junk@C" + title + "a.txt#x\r\n", true, EntryKind::kArticle, title, "a.txt"},
      {"second marker inside the title", "@C" + std::string(10, 'a') + "@" + std::string(23, 'b') + "n#\n", true,
       EntryKind::kArticle, std::string(10, 'a') + "@" + std::string(23, 'b'), "n"},
      {"'#' inside the title", "@C" + std::string(33, 'a') + "#" + "n.txt#\n", true, EntryKind::kArticle,
       std::string(33, 'a') + "#", "n.txt"},
      {"name cut to 13", "@C" + title + "abcdefghijklmnop.txt#\n", true, EntryKind::kArticle, title, "abcdefghijklm"},
      {"unknown kind letter", "@X" + title + "a.txt#\n", true, EntryKind::kInert, title, "a.txt"},
      {"lower-case letter", "@c" + title + "a.txt#\n", true, EntryKind::kInert, title, "a.txt"},
      {"no marker", "C" + title + "a.txt#\n", false, {}, "", ""},
      {"no '#'", "@C" + title + "a.txt\r\n", false, {}, "", ""},
      {"'#' only inside the title", "@C" + std::string(20, 'a') + "#" + std::string(13, 'b') + "\n", false, {}, "", ""},
      {"short line", "@Cshort#\n", false, {}, "", ""},
  };
  for (const Case& c : cases) {
    const auto entry = ParseEntryLine(c.line);
    ASSERT_EQ(entry.has_value(), c.is_entry) << c.name;
    if (!entry) continue;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
    EXPECT_EQ(entry->title, c.title) << c.name;
    EXPECT_EQ(entry->file_name, c.file_name) << c.name;
  }
}

TEST(Script, DollarEndsItAndLinesNeedTheirLf) {
  const std::string a = ScriptLine('C', "First", "a.txt");
  const std::string b = ScriptLine('R', "Second");
  EXPECT_EQ(Parse("$" + a).entry_count, 0);
  EXPECT_EQ(Parse(a + b).entry_count, 2);
  EXPECT_EQ(Parse(a + "$" + b).entry_count, 1);
  // A line ended by '$' or by the end of the member is not an entry.
  const std::string b_without_lf = b.substr(0, b.size() - 1);
  EXPECT_EQ(Parse(a + b_without_lf + "$\n").entry_count, 1);
  EXPECT_EQ(Parse(a + b_without_lf).entry_count, 1);
}

TEST(Script, EntriesAreNumberedOverTheLinesThatFormOne) {
  const std::string script = ScriptLine('C', "One", "1.txt") + "a comment line\r\n" + "\r\n" +
                             ScriptLine('R', "Two") + "@Cbroken\r\n" + ScriptLine('C', "Three", "3.txt");
  const ContentsTable table = Parse(script);
  ASSERT_EQ(table.entry_count, 3);
  EXPECT_EQ(table.Entry(1).file_name, "1.txt");
  EXPECT_EQ(table.Entry(2).kind, EntryKind::kSection);
  EXPECT_EQ(table.Entry(3).file_name, "3.txt");
}

TEST(Script, OnlyTheFirst255BytesOfALineCount) {
  const std::string title(34, 'T');
  // '#' as the 255th byte of the line: still inside.
  const std::string inside = std::string(200, ' ') + "@C" + title + std::string(18, 'n') + "#\r\n";
  ASSERT_EQ(inside.find('#'), 254u);
  EXPECT_EQ(Parse(inside).entry_count, 1);
  EXPECT_EQ(Parse(inside).Entry(1).file_name, std::string(13, 'n'));
  // '#' as the 256th byte: dropped with the rest, so no entry; the next
  // line starts clean.
  const std::string outside = std::string(201, ' ') + "@C" + title + std::string(18, 'n') + "#\r\n";
  EXPECT_EQ(Parse(outside + ScriptLine('C', "After", "b.txt")).entry_count, 1);
  EXPECT_EQ(Parse(outside + ScriptLine('C', "After", "b.txt")).Entry(1).file_name, "b.txt");
}

TEST(Script, EntriesPastThe500thAreIgnored) {
  std::string script;
  for (int k = 1; k <= 520; ++k) script += ScriptLine('C', test::NumberedTitle(k), "a.txt");
  const ContentsTable table = Parse(script);
  EXPECT_EQ(table.entry_count, 500);
  EXPECT_EQ(table.Entry(500).title, test::NumberedTitle(500));
}

TEST(ParseTextContents, ReadsTheMemberAndDeletesIt) {
  qv::test::ScratchDir scratch;
  qv::test::ZipBuilder zip;
  zip.Add("STEXT.SS", ScriptLine('C', "Stored in capitals", "a.txt") + ScriptLine('R', "Heading"));
  test::WriteDataArchive(zip);
  ContentsTable table;
  ParseTextContents(table);
  EXPECT_EQ(table.entry_count, 2);
  EXPECT_EQ(table.Entry(1).title.substr(0, 18), "Stored in capitals");
  EXPECT_FALSE(std::filesystem::exists("STEXT.SS"));
  EXPECT_FALSE(std::filesystem::exists("stext.ss"));
}

TEST(ParseTextContents, AScriptOver32767BytesIsReadToItsCapacity) {
  qv::test::ScratchDir scratch;
  // 330 lines of 100 bytes: 33000 bytes. The first 32767 hold 327 whole
  // lines; line 328 (bytes 32700-32799) loses its LF at the cut.
  std::string script;
  for (int k = 1; k <= 330; ++k) {
    std::string line = ScriptLine('C', test::NumberedTitle(k), "f.txt");
    line.insert(0, 100 - line.size(), ' ');
    script += line;
  }
  ASSERT_EQ(script.size(), 33000u);
  qv::test::ZipBuilder zip;
  zip.Add("stext.ss", script);
  test::WriteDataArchive(zip);
  ContentsTable table;
  ParseTextContents(table);
  EXPECT_EQ(table.entry_count, 327);
  EXPECT_EQ(table.Entry(327).title, test::NumberedTitle(327));
}

TEST(ParseTextContents, MissingMemberStopsWithTwo) {
  qv::test::ScratchDir scratch;
  qv::test::ZipBuilder zip;
  zip.Add("other.txt", "x");
  test::WriteDataArchive(zip);
  ContentsTable table;
  try {
    ParseTextContents(table);
    FAIL() << "parsed";
  } catch (const platform::RuntimeError& stop) {
    EXPECT_EQ(stop.code(), 2);
  }
}

}  // namespace
}  // namespace qv::qvtext
